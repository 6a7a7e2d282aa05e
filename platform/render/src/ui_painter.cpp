/*
 * Paints the interface, the sprites that stand in the world and the touch joystick into ImGui draw
 * lists, and prepares the font they are written with. paintInterface walks the collected draw
 * items in order and hands each to paintImage or paintText. Interface coordinates have their
 * origin at the bottom left and ImGui's at the top left, so points pass through flip only as they
 * are drawn. A sprite name is shown as its picture when IconTextures has one, and otherwise as a
 * plate with a disc in a colour derived from the name.
 */
#include "ui_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/model.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "icon_textures.h"

namespace render {
namespace {

// Clamping comes before packing, as a channel above 255 would spill into its neighbour's bits. A
// value of 0.5 becomes 128.
ImU32 toImColor(const eng::Color& c) {
  auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}

// The bytes are read as unsigned because a signed char would never reach 0x80, and UTF-8 text
// would pass for ASCII.
bool hasNonAscii(const std::string& s) {
  for (unsigned char ch : s)
    if (ch >= 0x80) return true;
  return false;
}

// A stable colour for a sprite name, so generated icons tell items apart.
eng::Color spriteHue(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
  // The hash picks an angle on the colour wheel in six sectors. A remainder of 90 gives hue 1.5
  // and x 0.5, so (0.5, 1, 0), which the softening below turns into (0.6, 0.9, 0.3).
  float hue = static_cast<float>(h % 360u) / 60.f;
  float x = 1.f - std::abs(std::fmod(hue, 2.f) - 1.f);
  glm::vec3 c = hue < 1   ? glm::vec3(1, x, 0)
                : hue < 2 ? glm::vec3(x, 1, 0)
                : hue < 3 ? glm::vec3(0, 1, x)
                : hue < 4 ? glm::vec3(0, x, 1)
                : hue < 5 ? glm::vec3(x, 0, 1)
                          : glm::vec3(1, 0, x);
  c = c * 0.6f + 0.3f;
  return {c.x, c.y, c.z, 1.f};
}

}  // namespace

// Tries the font named by ISLE_FONT first, then the system paths, and returns the first that
// loads; ImGui's own font is the last resort. Needs a current ImGui context.
ImFont* loadInterfaceFont(const std::vector<std::string>& texts, float pixelSize) {
  ImGuiIO& io = ImGui::GetIO();
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("ISLE_FONT"); env && *env) candidates.emplace_back(env);
  for (const char* p :
       {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/wqy-microhei/wqy-microhei.ttc",
        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
    candidates.emplace_back(p);

  static ImVector<ImWchar> ranges;  // must outlive the atlas build
  ranges.clear();
  // Only the default range and the characters found in texts are requested, which keeps the atlas
  // far smaller than a full CJK set. A character missing from texts may have no glyph later.
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
  for (const std::string& t : texts) builder.AddText(t.c_str());
  builder.BuildRanges(&ranges);

  for (const std::string& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    ImFontConfig cfg;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    if (ImFont* f = io.Fonts->AddFontFromFileTTF(path.c_str(), pixelSize, &cfg, ranges.Data)) return f;
  }
  std::string searched;
  for (const std::string& c : candidates) {
    if (!searched.empty()) searched.append(", ");
    searched.append(c);
  }
  eng::log::warn("No interface font found (searched {}): using the built-in font, which has no CJK glyphs", searched);
  return io.Fonts->AddFontDefault();
}

// Returns whole JSON files, not single strings, and only those with a non-ASCII byte, since the
// font's default range already covers ASCII. An empty or missing directory gives an empty list.
std::vector<std::string> contentTexts(const std::string& contentDir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (contentDir.empty() || !std::filesystem::is_directory(contentDir, ec)) return out;
  for (auto it = std::filesystem::recursive_directory_iterator(contentDir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    if (hasNonAscii(s)) out.push_back(std::move(s));
  }
  return out;
}

// True for a roughly square, fully filled sprite that is small on screen. A 100 by 80 element has
// aspect 1.25 and passes, a 200 by 100 one fails; on a screen 1080 wide the longer side may reach
// 270. Zero height gives aspect 0 and fails.
bool drawsEmblem(const eng::ui::DrawItem& d, glm::vec2 screen) {
  if (d.sprite.empty() || d.fillAmount < 1.f) return false;
  // The shape is judged by the element's own size: a world-space icon seen
  // at a slant projects to a flat box, and still is an icon.
  glm::vec2 shape = d.rect.size();
  if (d.worldSpace) {
    if (eng::GameObject* go = d.object.get())
      if (const eng::RectTransform* rt = go->getComponent<eng::RectTransform>()) shape = rt->size();
  }
  const float aspect = shape.y > 0.f ? shape.x / shape.y : 0.f;
  return aspect > 0.7f && aspect < 1.45f && std::max(d.rect.width(), d.rect.height()) <= screen.x * 0.25f;
}

namespace {

// With a screen height of 800, y 100 becomes 700. A rectangle's top-left corner is therefore
// (min.x, max.y) before flipping.
ImVec2 flip(glm::vec2 p, float h) { return {p.x, h - p.y}; }

ImTextureID textureId(GLuint tex) { return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex)); }

// A sprite's picture over its element, tinted by the element's colour, the
// largest centred square that fits (a picture is never stretched).
void paintPicture(ImDrawList* dl, const eng::ui::DrawItem& d, GLuint tex, float h) {
  const ImU32 col = toImColor(d.color);
  if (std::abs(d.rotation) < 0.01f && !d.worldSpace) {
    const glm::vec2 c = d.rect.center();
    // Half the shorter side: a 100 by 60 element gets a 60 by 60 picture around its centre.
    const float half = std::min(d.rect.width(), d.rect.height()) * 0.5f;
    dl->AddImage(textureId(tex), flip({c.x - half, c.y + half}, h), flip({c.x + half, c.y - half}, h), {0, 0}, {1, 1},
                 col);
    return;
  }
  // The quad runs bottom-left, top-left, top-right, bottom-right.
  dl->AddImageQuad(textureId(tex), flip(d.quad[0], h), flip(d.quad[1], h), flip(d.quad[2], h), flip(d.quad[3], h),
                   {0, 1}, {0, 0}, {1, 0}, {1, 1}, col);
}

void paintImage(ImDrawList* dl, const eng::ui::DrawItem& d, glm::vec2 screen, IconTextures& icons) {
  const float h = screen.y;
  const ImU32 col = toImColor(d.color);
  if (drawsEmblem(d, screen)) {
    // A zero texture means no picture, and the code falls through to the plate and disc below.
    if (GLuint tex = icons.texture(d.sprite)) {
      paintPicture(dl, d, tex, h);
      return;
    }
  }
  const bool axisAligned = std::abs(d.rotation) < 0.01f;
  // A full radial fill skips this branch and is painted as an ordinary rectangle.
  if (d.fillMethod == eng::FillMethod::Radial360 && d.fillAmount < 1.f) {
    if (d.fillAmount <= 0.f) return;
    // A sweep around the centre, from the origin side, as a triangle fan.
    glm::vec2 c = d.rect.center();
    glm::vec2 half = d.rect.size() * 0.5f;
    const float startAngles[4] = {-1.5707963f, 0.f, 1.5707963f, 3.1415926f};  // bottom, right, top, left
    // Angles are counter-clockwise with y up, so a clockwise fill sweeps negatively. Origin 2
    // (top) with a clockwise amount of 0.25 runs from 90 degrees to 0 and covers the top-right
    // quarter.
    float a0 = startAngles[std::clamp(d.fillOrigin, 0, 3)];
    float sweep = 6.2831853f * d.fillAmount * (d.fillClockwise ? -1.f : 1.f);
    // A quarter fill takes 12 triangles of 7.5 degrees each; tiny fills still get 3.
    int steps = std::max(3, static_cast<int>(48 * d.fillAmount));
    // Corners of the rectangle bound the sweep: scale the unit circle point
    // to reach the rectangle's edge.
    auto edge = [&](float a) {
      glm::vec2 dir{std::cos(a), std::sin(a)};
      // The nearer edge decides the reach. With half sizes of 50 and an angle of 45 degrees, s is
      // 70.7 and the point lands on the corner. The 1e-4 floor prevents division by zero along the
      // axes.
      float s = std::min(half.x / std::max(std::abs(dir.x), 1e-4f), half.y / std::max(std::abs(dir.y), 1e-4f));
      return c + dir * s;
    };
    glm::vec2 prev = edge(a0);
    for (int i = 1; i <= steps; ++i) {
      glm::vec2 next = edge(a0 + sweep * static_cast<float>(i) / steps);
      dl->AddTriangleFilled(flip(c, h), flip(prev, h), flip(next, h), col);
      prev = next;
    }
    return;
  }
  if (axisAligned || d.worldSpace) {
    const eng::Rect& r = axisAligned ? d.visibleRect : d.rect;
    if (axisAligned) {
      float rounding = d.sprite.empty() ? 0.f : std::min(r.width(), r.height()) * 0.18f;
      dl->AddRectFilled(flip({r.min.x, r.max.y}, h), flip({r.max.x, r.min.y}, h), col, rounding);
    } else {
      dl->AddQuadFilled(flip(d.quad[0], h), flip(d.quad[1], h), flip(d.quad[2], h), flip(d.quad[3], h), col);
    }
  } else {
    dl->AddQuadFilled(flip(d.quad[0], h), flip(d.quad[1], h), flip(d.quad[2], h), flip(d.quad[3], h), col);
  }
  // Reached only when no picture was painted. The disc takes the element's tint and alpha, so it
  // fades together with its plate.
  if (drawsEmblem(d, screen)) {
    eng::Color hue = spriteHue(d.sprite);
    hue = {hue.r * d.color.r, hue.g * d.color.g, hue.b * d.color.b, d.color.a};
    glm::vec2 c = d.rect.center();
    float r = std::min(d.rect.width(), d.rect.height()) * 0.3f;
    if (r >= 2.f) dl->AddCircleFilled(flip(c, h), r, toImColor(hue), 20);
  }
}

void paintText(ImDrawList* dl, ImFont* font, const eng::ui::DrawItem& d, float h, glm::vec2 screen) {
  if (d.text.empty()) return;
  float size = d.fontSize;
  // A world label has no canvas: its size is in reference pixels.
  const bool loose = d.worldSpace && d.rect.width() <= 0.f;
  // Scales by screen width against 1080: a size of 20 becomes 10 on a screen 540 wide.
  if (loose) size *= screen.x / 1080.f;
  if (size < 1.f) return;
  const ImU32 col = toImColor(d.color);
  const float wrap = loose ? 0.f : d.rect.width();
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, wrap, d.text.c_str());
  glm::vec2 f = eng::alignmentFraction(d.alignment);
  glm::vec2 topLeft;
  if (loose) {
    // A loose label is centred on its anchor point, rect.min, and is not wrapped.
    topLeft = {d.rect.min.x - ts.x * 0.5f, d.rect.min.y + ts.y * 0.5f};
  } else {
    // The fractions share out the space left over. In a rectangle 100 high, text 20 high has its
    // top at 20 when f.y is 0, resting on the bottom, and at 100 when f.y is 1.
    topLeft = {d.rect.min.x + (d.rect.width() - ts.x) * f.x,
               d.rect.min.y + d.rect.height() - (d.rect.height() - ts.y) * (1.f - f.y)};
  }
  // Lines align inside the label; ImGui wraps left-aligned, so centred and
  // right-aligned text of one line is placed by its measured width above.
  dl->AddText(font, size, flip(topLeft, h), col, d.text.c_str(), nullptr, wrap);
}

}  // namespace

// Items are painted in the order they are collected, so later ones cover earlier ones.
void paintInterface(eng::World& world, ImDrawList* list, ImFont* font, glm::vec2 screen, IconTextures& icons) {
  const float h = screen.y;
  for (const eng::ui::DrawItem& d : eng::ui::collectDrawItems(world, screen)) {
    // Invisible items (a clear click blocker, a faded-out screen) would only
    // cost fill time.
    if (d.color.a <= 0.002f) continue;
    if (d.kind == eng::DrawKind::Image)
      paintImage(list, d, screen, icons);
    else
      paintText(list, font, d, h, screen);
  }
}

void paintWorldSprites(eng::World& world, ImDrawList* list, const CameraView& view, glm::vec2 screen,
                       IconTextures& icons) {
  struct Placed {
    float depth;
    glm::vec2 centre;  // window pixels, origin top-left
    float side;
    const eng::SpriteRenderer* sprite;
  };
  std::vector<Placed> placed;
  // The size in pixels of one metre at depth 1. A height of 1080 and a 60 degree view give about
  // 935, so a one-metre sprite at depth 10 is about 94 pixels wide.
  const float pixelsPerMetreAtOne = screen.y / (2.f * std::tan(glm::radians(view.fovY) * 0.5f));
  for (const eng::SpriteRenderer* s : world.findObjectsOfType<eng::SpriteRenderer>()) {
    if (!s->enabled() || s->color.a <= 0.f || s->size <= 0.f) continue;
    std::optional<glm::vec3> p = view.worldToScreen(s->transform().position(), screen);
    // The depth is divided by below, so points behind the camera or before the near plane must go
    // first.
    if (!p || p->z <= view.nearPlane) continue;
    const float side = s->size * pixelsPerMetreAtOne / p->z;
    if (side < 1.f) continue;
    // The y axis is turned here once; the drawing loop uses these window coordinates without flip.
    placed.push_back({p->z, {p->x, screen.y - p->y}, side, s});
  }
  // Farthest first, because a draw list has no depth test and nearer sprites must blend over those
  // behind.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.depth > b.depth; });
  for (const Placed& p : placed) {
    const float half = p.side * 0.5f;
    const eng::Color& c = p.sprite->color;
    if (!p.sprite->sprite.empty())
      if (GLuint tex = icons.texture(p.sprite->sprite)) {
        list->AddImage(textureId(tex), {p.centre.x - half, p.centre.y - half}, {p.centre.x + half, p.centre.y + half},
                       {0, 0}, {1, 1}, toImColor(c));
        continue;
      }
    list->AddRectFilled({p.centre.x - half, p.centre.y - half}, {p.centre.x + half, p.centre.y + half}, toImColor(c),
                        p.side * 0.18f);
    if (!p.sprite->sprite.empty()) {
      eng::Color hue = spriteHue(p.sprite->sprite);
      hue = {hue.r * c.r, hue.g * c.g, hue.b * c.b, c.a};
      list->AddCircleFilled({p.centre.x, p.centre.y}, p.side * 0.3f, toImColor(hue), 20);
    }
  }
}

// Takes coordinates with the origin at the top left. The knob is drawn last, on top, exactly where
// it is given; keeping it within the radius is up to the caller.
void paintJoystick(ImDrawList* list, glm::vec2 origin, glm::vec2 knob, float radius) {
  list->AddCircleFilled({origin.x, origin.y}, radius, IM_COL32(20, 20, 30, 70), 40);
  list->AddCircle({origin.x, origin.y}, radius, IM_COL32(255, 255, 255, 150), 40, 3.f);
  list->AddCircleFilled({knob.x, knob.y}, radius * 0.42f, IM_COL32(255, 255, 255, 190), 28);
}

}  // namespace render
