#pragma once
// Interface widgets: canvases, rectangles, images, labels, buttons, canvas
// groups, layout groups, pointer hits and the draw list.
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphics.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/types.h"
