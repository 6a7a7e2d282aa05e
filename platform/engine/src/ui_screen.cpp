// Walking the canvases in drawing order: pointer hits and the draw list.
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "ui_system.h"

namespace eng::ui {

namespace {
using detail::Frame;

// One interface object as drawn this frame.
struct Node {
  // Nodes hold raw pointers into the world, so a list of them is good only until objects are next
  // destroyed.
  GameObject* object = nullptr;
  Canvas* canvas = nullptr;  // the canvas it draws with
  Frame frame;
  GroupState group;
  bool worldSpace = false;
  bool onScreen = false;  // quad and rect are valid
  std::array<glm::vec2, 4> quad{};
  Rect rect;
  // Mean camera distance of the four corners for world-space nodes; stays 0 for screen-space ones.
  float depth = 0.f;
  // Screen pixels per canvas unit: the root's scale factor in screen space, projected height over
  // canvas height in world space. Font sizes are multiplied by it.
  float pixelsPerUnit = 1.f;
};

// Sibling indices from the scene root: the hierarchy order of objects in
// different branches.
std::vector<std::size_t> hierarchyKey(const GameObject& o, const World& w) {
  // The third child of the second root gets {1, 2}. Keys compare element by element and a prefix
  // sorts first, so a parent comes before its descendants.
  std::vector<std::size_t> key;
  const GameObject* a = &o;
  for (; a->parent(); a = a->parent()) key.push_back(a->siblingIndex());
  const auto& roots = w.roots();
  key.push_back(static_cast<std::size_t>(std::find(roots.begin(), roots.end(), a) - roots.begin()));
  std::reverse(key.begin(), key.end());
  return key;
}

// Canvases that start a batch of their own. A nested canvas without overrideSorting is drawn by
// the walk of the canvas around it.
bool drawsAlone(const Canvas& c) { return c.isRootCanvas() || c.overrideSorting; }

// Whether the canvas can draw: enabled, and no canvas above it disabled.
bool canvasLive(const Canvas& c) {
  if (!c.isActiveAndEnabled()) return false;
  for (GameObject* a = c.gameObject().parent(); a; a = a->parent())
    for (const auto& comp : a->components())
      if (auto* other = dynamic_cast<const Canvas*>(comp.get()); other && !other->enabled()) return false;
  return true;
}

// Serves one pass over the interface: nodes() sorts the canvases into batches, visit() walks each
// batch depth first and place() projects each node. The screen size is fixed at construction.
class Walker {
 public:
  Walker(World& w, glm::vec2 screen) : world_(w), sys_(detail::system(w)), screen_(screen) {}

  // Every node of every live canvas, in drawing order.
  std::vector<Node> nodes() {
    // Sort keys are worked out once per canvas here, so the comparator neither projects points nor
    // climbs the hierarchy.
    struct Batch {
      Canvas* canvas;
      bool world;
      int order;
      float depth;  // world-space canvases: distance in front of the camera
      std::vector<std::size_t> key;
    };
    // Handles of destroyed canvases go first, because the loop below dereferences each one
    // unchecked.
    detail::dropDead(sys_.canvases);
    std::vector<Batch> batches;
    for (const auto& ref : sys_.canvases) {
      Canvas* c = ref.get();
      if (!drawsAlone(*c) || !canvasLive(*c)) continue;
      Canvas* root = c->rootCanvas();
      // The root's mode decides, so a nested canvas with its own sorting stays in the same space
      // as its root.
      const bool world = root->renderMode == RenderMode::WorldSpace;
      float depth = 0.f;
      if (world && sys_.projection) {
        auto p = sys_.projection(c->transform().position());
        depth = p ? p->z : 0.f;
      }
      batches.push_back({c, world, c->effectiveSortingOrder(), depth, hierarchyKey(c->gameObject(), world_)});
    }
    // The keys apply in turn: two world-space canvases of order 0 at depths 8 and 3 come out as 8,
    // then 3, and every screen-space canvas follows whatever its order. Full ties fall back to
    // hierarchy order.
    std::sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) {
      if (a.world != b.world) return a.world;  // world-space canvases under screen-space ones
      if (a.order != b.order) return a.order < b.order;
      if (a.world && a.depth != b.depth) return a.depth > b.depth;  // the nearer menu on top
      return a.key < b.key;
    });
    std::vector<Node> out;
    for (const Batch& b : batches) {
      // place() calls the projection unchecked for world-space nodes, so without one these batches
      // must be left out here.
      if (b.world && !sys_.projection) continue;
      GameObject& o = b.canvas->gameObject();
      Node n;
      n.object = &o;
      n.canvas = b.canvas;
      n.worldSpace = b.world;
      // A batch may start at a nested canvas, which has no parent node to inherit from, so frame
      // and group state are worked out from the object itself.
      n.frame = detail::frameOf(o);
      n.group = groupStateOf(o);
      visit(n, out);
    }
    return out;
  }

 private:
  // Parents are pushed before their children, so later entries lie on top. Frame and group state
  // are passed down step by step instead of being recomputed from the root for each node.
  void visit(Node& n, std::vector<Node>& out) {
    place(n);
    // Pushed even when place() left it off screen: readers test onScreen, and the children are
    // placed on their own.
    out.push_back(n);
    const Node parent = n;
    for (GameObject* child : parent.object->children()) {
      if (!child->activeSelf()) continue;
      if (const Canvas* c = child->getComponent<Canvas>()) {
        // Walking an overriding canvas here as well would list its objects twice.
        if (!c->enabled() || c->overrideSorting) continue;  // hidden, or its own batch
      }
      Node cn;
      cn.object = child;
      cn.canvas = parent.canvas;
      cn.worldSpace = parent.worldSpace;
      cn.frame = detail::childFrame(parent.frame, *child);
      cn.group = detail::applyGroups(parent.group, *child);
      visit(cn, out);
    }
  }

  // Fills in the screen geometry. In screen space that is a plain scaling: with a factor of 2,
  // canvas point (100, 50) lands on pixel (200, 100).
  void place(Node& n) {
    const auto corners = detail::canvasCorners(n.frame);
    const Rect cr = detail::canvasRectOf(n.frame);
    if (!n.worldSpace) {
      const float s = scale(*n.frame.root);
      for (int i = 0; i < 4; ++i) n.quad[i] = corners[i] * s;
      n.rect = {cr.min * s, cr.max * s};
      n.pixelsPerUnit = s;
      n.onScreen = true;
      return;
    }
    // Inverted bounds, so the first corner sets both of them.
    glm::vec2 lo(INFINITY), hi(-INFINITY);
    float depth = 0.f;
    for (int i = 0; i < 4; ++i) {
      auto p = sys_.projection(n.frame.root->canvasToWorld(corners[i]));
      // One such corner drops the whole node. The quad may be partly filled by then, which is why
      // it counts only together with onScreen.
      if (!p || p->z <= 0.f) return;  // behind the camera: neither drawn nor hit
      n.quad[i] = glm::vec2(*p);
      lo = glm::min(lo, n.quad[i]);
      hi = glm::max(hi, n.quad[i]);
      depth += p->z * 0.25f;
    }
    n.rect = {lo, hi};
    n.depth = depth;
    // A rectangle 50 units high that projects to 200 pixels gives 4; one without height gives 0
    // instead of a division by zero.
    n.pixelsPerUnit = cr.height() > 0.f ? n.rect.height() / cr.height() : 0.f;
    n.onScreen = true;
  }

  // Remembers the factor of the last root, since nodes of one batch share it. The screen size
  // can't change during the walk, so the value stays right.
  float scale(Canvas& root) {
    if (&root != lastRoot_) {
      lastRoot_ = &root;
      lastScale_ = root.scaleFactor(screen_);
    }
    return lastScale_;
  }

  World& world_;
  detail::UiSystem& sys_;
  glm::vec2 screen_;
  Canvas* lastRoot_ = nullptr;
  float lastScale_ = 1.f;
};

// Positive when b is turned counterclockwise from a with y pointing up, zero when they are
// parallel.
float cross2(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// A projected rectangle stays a convex quadrilateral; the point is inside
// when it lies on the same side of all four edges (edges included). A quad
// squeezed to a line or a point (an element scaled to nothing, e.g. a closed
// menu) covers nothing: every point would lie "on" all its edges.
bool inQuad(const std::array<glm::vec2, 4>& q, glm::vec2 p) {
  // The cross products of successive corners add up to twice the signed area, 24 in size for a 4
  // by 3 rectangle. The sign depends on the winding, hence the absolute value below.
  float twiceArea = 0.f;
  for (int i = 0; i < 4; ++i) twiceArea += cross2(q[i], q[(i + 1) % 4]);
  if (std::abs(twiceArea) < 1e-3f) return false;
  bool pos = false, neg = false;
  for (int i = 0; i < 4; ++i) {
    const float c = cross2(q[(i + 1) % 4] - q[i], p - q[i]);
    pos = pos || c > 0.f;
    neg = neg || c < 0.f;
  }
  // Mixed signs mean the point is outside. A zero sets neither flag, and either winding is
  // accepted.
  return !(pos && neg);
}

// A button counts even without a graphic, and even when it is not interactable: hitTest() decides
// about that later.
bool takesPointer(const GameObject& o) {
  for (const auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
    if (dynamic_cast<const Button*>(c.get())) return true;
  }
  return false;
}

// A disabled button is passed over, so hitTest() goes on looking further up.
Button* enabledButtonOn(const GameObject& o) {
  for (const auto& c : o.components())
    if (auto* b = dynamic_cast<Button*>(c.get()); b && b->enabled()) return b;
  return nullptr;
}

Rect visiblePart(const Rect& r, const Image& img) {
  const float f = std::clamp(img.fillAmount, 0.f, 1.f);
  Rect v = r;
  if (img.fillMethod == FillMethod::Horizontal) {
    const float w = r.width() * f;
    if (img.fillOrigin == 1)
      v.min.x = r.max.x - w;
    else
      v.max.x = r.min.x + w;
  } else if (img.fillMethod == FillMethod::Vertical) {
    const float hgt = r.height() * f;
    if (img.fillOrigin == 1)
      v.min.y = r.max.y - hgt;
    else
      v.max.y = r.min.y + hgt;
  }
  return v;
}
}  // namespace

// Goes through the drawing order backwards, so the topmost object wins. Objects that don't take
// the pointer let it through to whatever lies beneath.
GameObject* pointerTarget(World& w, glm::vec2 screenPoint) {
  Walker walker(w, screenSize(w));
  const std::vector<Node> nodes = walker.nodes();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const Node& n = *it;
    if (!n.onScreen || !n.group.blocksRaycasts || !takesPointer(*n.object)) continue;
    const bool inside = n.worldSpace ? inQuad(n.quad, screenPoint) : !n.rect.empty() && n.rect.contains(screenPoint);
    if (inside) return n.object;
  }
  return nullptr;
}

// Climbs from the object hit, so a press on a label inside a button reaches the button.
Button* hitTest(World& w, glm::vec2 screenPoint) {
  GameObject* target = pointerTarget(w, screenPoint);
  for (GameObject* a = target; a; a = a->parent()) {
    // The nearest button takes the press or, refusing it, swallows it.
    if (Button* b = enabledButtonOn(*a)) return b->isInteractable() ? b : nullptr;
    // Checked after the canvas's own button, so the root canvas is the last object that can take
    // the press.
    if (const Canvas* c = a->getComponent<Canvas>(); c && c->isRootCanvas()) break;
  }
  return nullptr;
}

bool click(World& w, glm::vec2 screenPoint) {
  Button* b = hitTest(w, screenPoint);
  return b && b->click();
}

// Stores the size first, so later pointer tests work with the screen that was drawn. Scene labels
// come first in the list, then the canvases in order.
std::vector<DrawItem> collectDrawItems(World& w, glm::vec2 size) {
  setScreenSize(w, size);
  std::vector<DrawItem> items;
  detail::UiSystem& sys = detail::system(w);

  // Labels outside any canvas belong to the scene: drawn first, far to near.
  if (sys.projection) {
    detail::dropDead(sys.texts);
    std::vector<DrawItem> loose;
    for (const auto& ref : sys.texts) {
      const Text* t = ref.get();
      if (!t->isActiveAndEnabled()) continue;
      bool inCanvas = false;
      for (GameObject* a = &t->gameObject(); a && !inCanvas; a = a->parent()) inCanvas = a->getComponent<Canvas>();
      if (inCanvas) continue;
      const Color c = t->drawnColor();
      if (c.a <= 0.f) continue;
      auto p = sys.projection(t->transform().position());
      if (!p || p->z <= 0.f) continue;
      DrawItem d;
      d.kind = DrawKind::Text;
      d.object = &t->gameObject();
      d.worldSpace = true;
      // A scene label has no rectangle: everything collapses to its projected point.
      d.rect = d.visibleRect = {glm::vec2(*p), glm::vec2(*p)};
      d.quad.fill(glm::vec2(*p));
      d.pivot = glm::vec2(*p);
      d.depth = p->z;
      d.color = c;
      d.text = t->text;
      d.fontSize = t->fontSize;
      d.alignment = t->alignment;
      loose.push_back(std::move(d));
    }
    std::stable_sort(loose.begin(), loose.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
    items = std::move(loose);
  }

  Walker walker(w, size);
  for (const Node& n : walker.nodes()) {
    // Skips only this node; its children have entries of their own.
    if (!n.onScreen || n.rect.empty()) continue;
    for (const auto& comp : n.object->components()) {
      auto* g = dynamic_cast<const Graphic*>(comp.get());
      if (!g || !g->enabled()) continue;
      Color c = g->color;
      // A graphic at 0.8 in a group at 0.5 is drawn at 0.4. Graphics at zero are not drawn, yet
      // pointerTarget() ignores alpha and can still hit them.
      c.a *= n.group.alpha;
      if (c.a <= 0.f) continue;
      DrawItem d;
      d.kind = g->drawKind();
      d.object = n.object;
      d.worldSpace = n.worldSpace;
      d.sortingOrder = n.canvas->effectiveSortingOrder();
      d.rect = d.visibleRect = n.rect;
      d.quad = n.quad;
      d.depth = n.depth;
      d.rotation = n.frame.rotation;
      d.color = c;
      if (n.worldSpace) {
        auto p = sys.projection(n.frame.root->canvasToWorld(n.frame.origin));
        // The pivot may lie outside the rectangle and fail to project although all corners did;
        // the centre stands in for it.
        d.pivot = p ? glm::vec2(*p) : n.rect.center();
      } else {
        d.pivot = n.frame.origin * n.pixelsPerUnit;
      }
      if (auto* img = dynamic_cast<const Image*>(g)) {
        d.sprite = img->sprite;
        d.fillAmount = std::clamp(img->fillAmount, 0.f, 1.f);
        d.fillMethod = img->fillMethod;
        d.fillOrigin = img->fillOrigin;
        d.fillClockwise = img->fillClockwise;
        d.visibleRect = visiblePart(n.rect, *img);
      } else if (auto* txt = dynamic_cast<const Text*>(g)) {
        d.text = txt->text;
        // Size 20 at scale 1.5 and 2 pixels per unit gives 60. A mirrored label has a negative
        // scale, so the sign is dropped.
        d.fontSize = txt->fontSize * std::abs(n.frame.scale.y) * n.pixelsPerUnit;
        d.alignment = txt->alignment;
      }
      items.push_back(std::move(d));
    }
  }
  return items;
}

}  // namespace eng::ui
