// Today's session code calls the replace with a fault injector; this
// passes it on to the replace that tells its warnings, until that code
// calls it itself. (The fault injector's steps are the POSIX layer's; the
// Windows layer's tests end a save at its own steps, see points.h.)
#include "savestate/statefile.h"

namespace savestate {

bool failsAt(const FaultInjector &fault, SaveStep step) { return fault && fault(step); }

std::optional<StateError> StateFile::replace(const Bytes &newHead, bool keepBackup, const FaultInjector &,
                                             FileStamp *written)
{
    Replaced replaced;
    if (auto error = replace(newHead, keepBackup, &replaced))
        return error;
    *written = replaced.written;
    if (!replaced.warnings.empty())
        return replaced.warnings.front();
    return std::nullopt;
}

}  // namespace savestate
