#pragma once
// The debug inspector (F1): an ImGui window listing the scene's objects,
// their components and field values, with frame and physics timings.
namespace eng {
class World;
}

namespace render {

struct FrameTimings {
  double frameMs = 0.0;   // whole loop iteration
  double updateMs = 0.0;  // World::frame without drawing
  double drawMs = 0.0;    // 3D scene and interface
  int physicsSteps = 0;   // physics steps the last frame ran
  double fps = 0.0;
  int drawCalls = 0;
  int instances = 0;
};

// Draws the window into the current ImGui frame.
void drawInspector(eng::World& world, const FrameTimings& timings, bool* open);

}  // namespace render
