#pragma once
// Rows and columns: a layout group places the active children of its
// object one after another.
//
// Children are placed from the left (horizontal) or from the top (vertical),
// inside the rectangle minus padding, spacing apart. Their anchors and pivot
// role are taken over: each child gets anchors at the parent's top-left
// corner, an anchored position and a size (sizeDelta) that put it in its
// slot; its own pivot stays. Children without a RectTransform, inactive ones
// and ones marked ignoreLayout are left alone.
//
// Along the layout axis a child keeps its size unless the group controls
// that axis, in which case the space is shared equally. childForceExpand
// spreads leftover space into the children's slots (the child sits in its
// slot by childAlignment). Across the axis a controlled child fills the
// inner rectangle; otherwise it keeps its size and childAlignment places it.
// When the children do not fill the rectangle, childAlignment places the
// whole row.
//
// Groups rearrange once every frame after the late updates (before
// drawing); LayoutRebuilder::forceRebuild does it at once, for code that
// reads the positions in the same frame.
#include "engine/component.h"
#include "engine/ui/types.h"

namespace eng {

class RectTransform;

struct RectOffset {
  float left = 0.f;
  float right = 0.f;
  float top = 0.f;
  float bottom = 0.f;
};

class LayoutGroup : public Component {
 public:
  RectOffset padding;
  float spacing = 0.f;
  Alignment childAlignment = Alignment::UpperLeft;
  bool childControlWidth = false;
  bool childControlHeight = false;
  bool childForceExpandWidth = false;
  bool childForceExpandHeight = false;
  bool reverseArrangement = false;

  // Places the children now.
  void rebuild();
  virtual bool horizontal() const = 0;

  void OnEnable() override;
  void OnDisable() override;
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  bool horizontal() const override { return true; }
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  bool horizontal() const override { return false; }
};

// Keeps a child out of its parent's layout group.
class LayoutElement : public Component {
 public:
  bool ignoreLayout = false;
};

struct LayoutRebuilder {
  // Rearranges the layout groups of rect's object and of everything below
  // it, parents before children, at once.
  static void forceRebuild(RectTransform& rect);
};

}  // namespace eng
