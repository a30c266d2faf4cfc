#pragma once

// The design's places, in twips, as pixels at a monitor's DPI.
#include "form/form.h"

#include <windows.h>

namespace editor {

// Rounds, so that 144 DPI (10 twips a pixel) lands on the nearest pixel.
inline int pixelsAt(int twips, UINT dpi) { return MulDiv(twips, int(dpi), 1440); }

// Each edge on its own pixel, so that neighbours stay neighbours.
inline RECT pixelRect(const form::Rect &twips, UINT dpi)
{
    return RECT{pixelsAt(twips.left, dpi), pixelsAt(twips.top, dpi), pixelsAt(twips.left + twips.width, dpi),
                pixelsAt(twips.top + twips.height, dpi)};
}

// Where a control of a page lies in the window's client area, in twips:
// a pane's controls are placed within the pane, a frame's within the frame.
form::Rect placeInClientArea(const form::Control &control, int page);

}  // namespace editor
