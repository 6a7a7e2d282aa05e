/*
 * Draws the debug window: frame figures on top, then the tree of game objects with their
 * components and field values. drawInspector() starts at the root objects, and objectNode() calls
 * itself for children. It must run inside an ImGui frame.
 */
#include "inspector.h"

#include <fmt/format.h>
#include <imgui.h>

#include <string>

#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace render {
namespace {

// A field value as short text; long values are cut so the window stays usable.
std::string fieldText(const eng::FieldInfo& f, const eng::Component& c) {
  std::string s;
  // A field that cannot be written out shows its error in place of the value, so the rest of the
  // window still appears.
  try {
    s = f.write(&c, nullptr).dump();
  } catch (const std::exception& e) {
    s = fmt::format("<{}>", e.what());
  }
  if (s.size() > 120) {
    // 117 characters and the three dots make 120, the longest text let through whole.
    s.resize(117);
    s.append("...");
  }
  return s;
}

void componentNode(eng::Component& c) {
  const eng::TypeInfo& type = c.type();
  // Every component node has the same label, "##comp", so the address is what keeps their open
  // states apart.
  ImGui::PushID(&c);
  bool open =
      ImGui::TreeNodeEx("##comp", ImGuiTreeNodeFlags_None, "%s%s", type.name.c_str(), c.enabled() ? "" : " (disabled)");
  if (open) {
    // Goes from the component's own type up through its bases, so inherited fields follow its own.
    for (const eng::TypeInfo* t = &type; t; t = t->base) {
      if (!t->fields) continue;
      for (const eng::FieldInfo& f : *t->fields) ImGui::TextWrapped("%s: %s", f.name.c_str(), fieldText(f, c).c_str());
    }
    ImGui::TreePop();
  }
  ImGui::PopID();
}

void objectNode(eng::GameObject& o) {
  ImGui::PushID(&o);
  bool on = o.activeSelf();
  // Checkbox() returns true only on a click, so setActive() is not called every frame.
  if (ImGui::Checkbox("##active", &on)) o.setActive(on);
  ImGui::SameLine();
  const glm::vec3 p = o.transform().position();
  bool open = ImGui::TreeNodeEx("##obj", ImGuiTreeNodeFlags_None, "%s  [%s, layer %d]  (%.1f, %.1f, %.1f)",
                                o.name.c_str(), o.tag.c_str(), o.layer, p.x, p.y, p.z);
  if (open) {
    for (const auto& c : o.components()) componentNode(*c);
    for (eng::GameObject* child : o.children()) objectNode(*child);
    ImGui::TreePop();
  }
  ImGui::PopID();
}

}  // namespace

void drawInspector(eng::World& world, const FrameTimings& t, bool* open) {
  ImGui::SetNextWindowPos({8, 8}, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize({420, 520}, ImGuiCond_FirstUseEver);
  // ImGui requires End() even when Begin() returns false for a collapsed window.
  if (!ImGui::Begin("Inspector (F1)", open)) {
    ImGui::End();
    return;
  }
  // This runs inside the front end's draw(), so the frame and draw times shown are those of the
  // previous frame, while the update time is the current one.
  ImGui::Text("%.1f fps  frame %.2f ms  update %.2f ms  draw %.2f ms", t.fps, t.frameMs, t.updateMs, t.drawMs);
  const eng::TimeState& time = world.time();
  ImGui::Text("delta %.4f s  physics step %.3f s x %d (%.2f ms)  draw calls %d  primitives %d", time.deltaTime,
              time.fixedDeltaTime, t.physicsSteps, world.lastPhysicsSeconds() * 1000.0, t.drawCalls, t.instances);
  ImGui::Text("time %.1f s  scale %.2f  frame %lld  objects %zu", time.time, time.timeScale,
              static_cast<long long>(time.frameCount), world.objectCount());
  ImGui::Separator();
  ImGui::BeginChild("objects");
  // Copy: the checkbox may switch objects while the list is walked.
  std::vector<eng::GameObject*> roots = world.roots();
  for (eng::GameObject* r : roots) objectNode(*r);
  ImGui::EndChild();
  ImGui::End();
}

}  // namespace render
