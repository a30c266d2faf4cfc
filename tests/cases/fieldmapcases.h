#pragma once

// The field map's cases, shared by the Qt Test suite and the plain runner
// that checks the Windows build under Wine.
#include "savestate/fieldmap.h"

namespace cases {

struct FillGroupsCase {
    const char *name;
    const char *names;  // the group names given, separated by blanks
    bool known;
    unsigned groups;
};
inline const FillGroupsCase fillGroupsCases[] = {
    {"nothing", "", true, 0u},
    {"none", "none", true, 0u},
    {"two", "formulas items", true, unsigned((savestate::FillGroup::Formulas | savestate::FillGroup::Items).toInt())},
    {"all", "all", true, 31u},
    {"unknown", "weapons armour", false, 0u},
    {"case matters", "Items", false, 0u},
};

}  // namespace cases
