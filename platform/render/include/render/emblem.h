#pragma once
// How the front end stands in for a named sprite it has no picture of.
#include <glm/glm.hpp>

#include "engine/ui/screen.h"

namespace render {

// Whether an image gets the generated emblem that stands in for its named
// sprite's picture: a named sprite, a full fill, and an icon-like element
// (roughly square by its own size, small on screen). A panel or button
// background stays plain under its contents, and an image without a sprite
// is its colour only.
bool drawsEmblem(const eng::ui::DrawItem& d, glm::vec2 screen);

}  // namespace render
