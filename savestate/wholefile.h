#pragma once

// A savestate read whole, and a new file written under a name nothing
// holds: for a savestate that another program deleted or moved while it was
// loaded, which can then be written again from the version loaded. Beside
// the file layer, for each system.
#include "fieldmap.h"
#include "filestamp.h"
#include "stateerror.h"

#include <optional>
#include <string>

namespace savestate {

// Reads every byte of fileName, and the stamp of the version they are:
// refused (ChangedWhileSaving) when the file changed while it was read.
std::optional<StateError> readWholeFile(const std::string &fileName, Bytes *content, FileStamp *stamp);

// Makes fileName with content, written through to the disk. Refuses
// (ChangedSinceLoad) when anything holds the name by then: nothing is
// overwritten.
std::optional<StateError> writeNewFile(const std::string &fileName, const Bytes &content);

}  // namespace savestate
