#pragma once

#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace editor {

// Gives each window its accessible name (UTF-8), through COM for as long
// as it takes; false where the system keeps no such names (Wine answers E_NOTIMPL), and
// Windows then names a box by the label made right before it.
bool nameForAssistiveTechnology(const std::vector<std::pair<HWND, std::string>> &names);

}  // namespace editor
