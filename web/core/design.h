#pragma once

#include "savestate/stateerror.h"

#include <string>

namespace web {

// The form's design, the fields behind its boxes and the texts of its
// menu and About box, as one JSON object for the page's generator.
std::string designJson();

// Names a refused box as the user sees it: "Dog: Level: 256 is not in 0–255";
// other errors as the core words them.
std::string describeSaveError(const savestate::StateError &error);

}  // namespace web
