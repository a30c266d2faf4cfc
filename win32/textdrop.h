#pragma once

// What a drag over a box brings: a text arrives at the point it is dropped
// as typed text does (what fits of it, under the box's typing limit); a
// file goes to the window, which opens it.
#include <functional>
#include <string>
#include <windows.h>

namespace editor {

// The first file a DROPFILES block names.
std::wstring firstDroppedFile(HGLOBAL drop);

// Puts text into box at the character nearest to point (client
// coordinates), as typing there would; returns whether any of it was taken.
bool insertDroppedText(HWND box, POINT point, const std::wstring &text);

// Lets box take drops; openFile is called with a dropped file's name once
// the drop is over. Needs OLE on this thread (OleInitialize).
bool acceptDrops(HWND box, std::function<void(const std::wstring &)> openFile);

}  // namespace editor
