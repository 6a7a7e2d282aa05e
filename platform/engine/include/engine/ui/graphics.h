#pragma once
// What the interface draws: images and text labels.
#include <string>

#include "engine/component.h"
#include "engine/types.h"
#include "engine/ui/types.h"

namespace eng {

enum class DrawKind : std::uint8_t { Image, Text };

// Common to images and labels: a colour (its alpha is the element's own
// alpha, multiplied by the canvas groups above) and whether the element
// catches the pointer. A caught press goes to the nearest button at or above
// the element; an element without one swallows it.
class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycastTarget = true;

  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
  void setColor(const Color& c) { color = c; }
  // The colour as drawn: alpha multiplied by the canvas groups above.
  Color drawnColor() const;

  virtual DrawKind drawKind() const = 0;
};

// A sprite (by name; empty draws a plain rectangle of the colour), cut by
// fillAmount from 0 (nothing) to 1 (whole).
class Image : public Graphic {
 public:
  std::string sprite;
  float fillAmount = 1.f;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  bool fillClockwise = true;

  // Clamped to 0..1.
  void setFillAmount(float f);
  DrawKind drawKind() const override { return DrawKind::Image; }
};

// A text label. fontSize is in canvas units (pixels at the reference
// resolution). A label outside any canvas is a world label drawn at its
// object's position.
class Text : public Graphic {
 public:
  std::string text;
  float fontSize = 36.f;
  Alignment alignment = Alignment::UpperLeft;

  void setText(std::string t) { text = std::move(t); }
  DrawKind drawKind() const override { return DrawKind::Text; }
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace eng
