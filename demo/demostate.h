#pragma once

#include "savestate/fieldmap.h"

// A made-up savestate of realistic size: every field holds a plausible
// value for a mid-game save and every other byte a varied, repeatable one.
savestate::Bytes makeDemoState();
