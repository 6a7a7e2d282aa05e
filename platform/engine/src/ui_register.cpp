// Scene-file descriptions of the interface widgets, and the names their
// enumerations take in scene files.
#include <array>
#include <string_view>

#include "engine/registry.h"
#include "engine/ui.h"

namespace eng {

// Reads the value as a cell in a 3 x 3 grid, row by row from the top. MiddleRight is 5: column 2
// gives x = 1 and row 1 gives y = 0.5, with y counted upward. Reordering the enumeration would
// break this arithmetic.
glm::vec2 alignmentFraction(Alignment a) {
  const int i = static_cast<int>(a);
  const float x = static_cast<float>(i % 3) * 0.5f;
  const float y = 1.f - static_cast<float>(i / 3) * 0.5f;
  return {x, y};
}

namespace {
// Accepts either an index or a name. A bad value throws LoadError, and v is assigned only once the
// value has been matched.
template <class E, std::size_t N>
void readEnum(const Json& j, E& v, const std::array<std::string_view, N>& names, const char* what) {
  if (j.is_number_integer()) {
    // Held in a wide signed type so that negative and huge numbers are caught by the range check
    // before the cast could wrap them.
    const long long i = j.get<long long>();
    if (i < 0 || i >= static_cast<long long>(N))
      throw LoadError(std::string(what) + " " + std::to_string(i) + " is out of range 0.." + std::to_string(N - 1));
    v = static_cast<E>(i);
    return;
  }
  if (!j.is_string()) throw LoadError(std::string("expected a ") + what + " name");
  const std::string s = j.get<std::string>();
  // The match is exact, including case: "horizontal" does not find "Horizontal".
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == s) {
      v = static_cast<E>(i);
      return;
    }
  // Reached only when no name matched; the error then lists the accepted names, separated by
  // commas.
  std::string known;
  for (auto n : names) known += (known.empty() ? "" : ", ") + std::string(n);
  throw LoadError("unknown " + std::string(what) + " '" + s + "' (one of " + known + ")");
}

// Position in the table is the enumeration value, for reading and writing alike, so the order must
// follow the enumeration. The size is spelled out, so a forgotten entry would compile and leave an
// empty name at the end.
constexpr std::array<std::string_view, 9> kAlignments{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                      "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                      "LowerLeft",  "LowerCenter",  "LowerRight"};
constexpr std::array<std::string_view, 3> kFillMethods{"Horizontal", "Vertical", "Radial360"};
constexpr std::array<std::string_view, 2> kRenderModes{"ScreenSpace", "WorldSpace"};
}  // namespace

void Codec<Alignment, void>::read(const Json& j, Alignment& v, LoadContext*) {
  readEnum(j, v, kAlignments, "alignment");
}
// Writes the name, not the number, though read takes both. A value outside the table makes at()
// throw instead of reading past the end.
Json Codec<Alignment, void>::write(const Alignment& v, SaveContext*) {
  return std::string(kAlignments.at(static_cast<std::size_t>(v)));
}
void Codec<FillMethod, void>::read(const Json& j, FillMethod& v, LoadContext*) {
  readEnum(j, v, kFillMethods, "fill method");
}
Json Codec<FillMethod, void>::write(const FillMethod& v, SaveContext*) {
  return std::string(kFillMethods.at(static_cast<std::size_t>(v)));
}
void Codec<RenderMode, void>::read(const Json& j, RenderMode& v, LoadContext*) {
  readEnum(j, v, kRenderModes, "render mode");
}
Json Codec<RenderMode, void>::write(const RenderMode& v, SaveContext*) {
  return std::string(kRenderModes.at(static_cast<std::size_t>(v)));
}

}  // namespace eng

using namespace eng;

// A plain record and not a component: it is stored inside another component, as the padding of
// LayoutGroup.
ISLE_RECORD(RectOffset) {
  r.field("left", &RectOffset::left);
  r.field("right", &RectOffset::right);
  r.field("top", &RectOffset::top);
  r.field("bottom", &RectOffset::bottom);
}

// These five members, with the transform and the parent's frame, are what childFrame derives a
// rectangle from. Rectangles and canvas positions are computed from them and so are not listed.
ISLE_COMPONENT(RectTransform, Component) {
  t.field("anchorMin", &RectTransform::anchorMin);
  t.field("anchorMax", &RectTransform::anchorMax);
  t.field("pivot", &RectTransform::pivot);
  t.field("anchoredPosition", &RectTransform::anchoredPosition);
  t.field("sizeDelta", &RectTransform::sizeDelta);
}

ISLE_COMPONENT(Canvas, Component) {
  t.field("renderMode", &Canvas::renderMode);
  // On a nested canvas this takes effect only with overrideSorting set; otherwise
  // effectiveSortingOrder asks the canvas above.
  t.field("sortingOrder", &Canvas::sortingOrder);
  t.field("overrideSorting", &Canvas::overrideSorting);
  t.field("referenceResolution", &Canvas::referenceResolution);
  t.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  t.field("size", &Canvas::size);
  t.field("worldScale", &Canvas::worldScale);
}

ISLE_COMPONENT(CanvasGroup, Component) {
  t.field("alpha", &CanvasGroup::alpha);
  t.field("interactable", &CanvasGroup::interactable);
  t.field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  t.field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  t.op("SetAlpha", &CanvasGroup::setAlpha);
}

ISLE_COMPONENT(Graphic, Component) {
  t.field("color", &Graphic::color);
  t.field("raycastTarget", &Graphic::raycastTarget);
  t.op("SetAlpha", &Graphic::setAlpha);
}

ISLE_COMPONENT(Image, Graphic) {
  t.field("sprite", &Image::sprite);
  t.field("fillAmount", &Image::fillAmount);
  t.field("fillMethod", &Image::fillMethod);
  t.field("fillOrigin", &Image::fillOrigin);
  t.field("fillClockwise", &Image::fillClockwise);
  // The setter clamps to 0..1, while the fillAmount field is bound to the member itself.
  t.op("SetFillAmount", &Image::setFillAmount);
}

ISLE_COMPONENT(Text, Graphic) {
  t.field("text", &Text::text);
  t.field("fontSize", &Text::fontSize);
  t.field("alignment", &Text::alignment);
  t.op("SetText", &Text::setText);
}

ISLE_COMPONENT(Button, Component) {
  // The button's own flag only. isInteractable also requires an active, enabled button and
  // consenting canvas groups.
  t.field("interactable", &Button::interactable);
  t.field("onClick", &Button::onClick);
  t.op("SetInteractable", &Button::setInteractable);
}

ISLE_COMPONENT(LayoutGroup, Component) {
  t.field("padding", &LayoutGroup::padding);
  t.field("spacing", &LayoutGroup::spacing);
  t.field("childAlignment", &LayoutGroup::childAlignment);
  // The effect depends on the group's axis. In a horizontal group the children share the width
  // left after gaps: 320 inside the padding with spacing 10 and three children gives (320 - 20) /
  // 3 = 100 each. In a vertical group each child takes the full inner width.
  t.field("childControlWidth", &LayoutGroup::childControlWidth);
  t.field("childControlHeight", &LayoutGroup::childControlHeight);
  t.field("childForceExpandWidth", &LayoutGroup::childForceExpandWidth);
  t.field("childForceExpandHeight", &LayoutGroup::childForceExpandHeight);
  t.field("reverseArrangement", &LayoutGroup::reverseArrangement);
}

// No fields of its own: the direction comes from horizontal(), which LayoutGroup::rebuild asks,
// and not from scene data.
ISLE_COMPONENT(HorizontalLayoutGroup, LayoutGroup) {}
ISLE_COMPONENT(VerticalLayoutGroup, LayoutGroup) {}

// An enabled element with this set drops its object from the parent group's list, so it takes
// neither a slot nor a gap and keeps its own placement.
ISLE_COMPONENT(LayoutElement, Component) { t.field("ignoreLayout", &LayoutElement::ignoreLayout); }
