#pragma once

// The parts of a page that are drawn by its pane rather than made as
// windows: frames (a line with its caption on it) and labels.
#include <string>
#include <windows.h>
#include <uxtheme.h>

namespace editor {

// A frame as a group box draws it: with the button theme's line, its
// caption 10 px in, when buttons are themed; otherwise an etched line with
// its caption 7 px in.
void drawFrame(HDC dc, HTHEME theme, const RECT &area, const std::wstring &caption, HFONT font);

// A label's text from its top left, wrapped within its width; textTop moves
// it down, level with the text of the box beside it.
void drawLabel(HDC dc, const RECT &area, const std::wstring &caption, HFONT font, int textTop);

}  // namespace editor
