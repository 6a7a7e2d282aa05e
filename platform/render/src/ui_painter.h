#pragma once
// Paints the engine's interface (ui::collectDrawItems) with Dear ImGui draw
// lists, and the fonts it needs.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "camera_view.h"

struct ImDrawList;
struct ImFont;

#include "render/emblem.h"

namespace eng {
class World;
}

namespace render {

class IconTextures;

// Loads a font with Latin and CJK glyphs into ImGui's atlas: the first of
// the usual system locations that exists (ISLE_FONT overrides), with glyphs
// for Latin text plus every character of the given texts. Without any, the
// ImGui default font is used and a warning names the places searched.
// Call between ImGui::CreateContext and the first frame.
ImFont* loadInterfaceFont(const std::vector<std::string>& texts, float pixelSize);

// Every non-ASCII text the content folder holds (scene and resource JSON),
// so labels authored there find their glyphs.
std::vector<std::string> contentTexts(const std::string& contentDir);

// Draws every interface item for a screen of the given pixel size; the
// engine's coordinates (origin bottom-left) are flipped for ImGui. An icon
// whose sprite has a drawing shows it; others get a stand-in emblem.
void paintInterface(eng::World& world, ImDrawList* list, ImFont* font, glm::vec2 screen, IconTextures& icons);

// The world's sprite renderers, as camera-facing squares over the 3D scene
// (farther ones first); call before paintInterface so widgets stay on top.
void paintWorldSprites(eng::World& world, ImDrawList* list, const CameraView& view, glm::vec2 screen,
                       IconTextures& icons);

// The floating joystick: a ring where the drag began and a knob at the
// finger, both in window pixels (origin top-left).
void paintJoystick(ImDrawList* list, glm::vec2 origin, glm::vec2 knob, float radius);

}  // namespace render
