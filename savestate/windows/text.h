#pragma once

// File names at the boundary to the system: the core speaks UTF-8, Windows
// UTF-16. Nothing else in the program converts.
#include "savestate/stateerror.h"

#include <optional>
#include <string>

namespace savestate::windows {

std::wstring wideOf(const std::string &utf8);
std::string utf8Of(const std::wstring &wide);

// The full path with the \\?\ prefix, so that paths longer than 260
// characters work and no part of the name is changed on the way (a
// trailing dot or blank would otherwise be cut off).
std::wstring longPathOf(const std::string &fileName);

// The folder part (ending before the last separator) and the last part.
std::wstring folderOf(const std::wstring &path);
std::wstring lastPartOf(const std::wstring &path);

// Why the system cannot hold a file of this name as it is: a device's name
// (CON, NUL, COM1 ... with or without an extension) or a name ending in a
// dot or a blank, which other programs would never find.
std::optional<ErrorKind> nameProblem(const std::wstring &lastPart);

}  // namespace savestate::windows
