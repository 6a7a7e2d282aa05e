#pragma once
// Interface widgets: canvases, rectangles, images, labels, buttons, canvas
// groups, layout groups, pointer hits, the draw list and widget tweens.
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphics.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/tweens.h"
#include "engine/ui/types.h"
