#pragma once

#include "conversions.h"
#include "edit.h"
#include "fieldmap.h"
#include "loadedfile.h"
#include "statefile.h"
#include "stateerror.h"

#include <optional>
#include <string>

namespace savestate {

// What the user has agreed to for one save.
struct SaveConsent {
    // Overwrite the file although another program wrote it since it was
    // loaded; its version then becomes the backup.
    bool overwriteChanged = false;
    // Write into a file that does not start like a savestate.
    bool writeNonSavestate = false;
};

// Loads and saves savestates for one editing session. File names are the
// bytes given to the system.
class Process {
public:
    // Sets the text of every field's box from fileName and makes it the
    // loaded file. An empty name does nothing. On an error no text changes.
    std::optional<StateError> LoadState(const std::string &fileName, FieldTexts &texts);

    // Writes every box into fileName, then the fill ranges of the chosen
    // groups, then sets every box to what the file now holds. Every box is
    // checked before anything is written; on an error the file is unchanged.
    // The save is built from one read of the file, and refused (unless the
    // consent says otherwise) when that is not the version loaded or when the
    // file does not look like a savestate. A save that changes no byte writes
    // nothing. The first save of a version this session did not write keeps
    // that version as fileName + ".bak". An empty name does nothing.
    std::optional<StateError> SaveState(const std::string &fileName, FieldTexts &texts, FillGroups groups,
                                        SaveConsent consent = {});

    const LoadedFile &loadedFile() const { return loaded_; }
    // For a watcher of the loaded file; see LoadedFile::takeChangeOnDisk.
    bool takeChangeOnDisk() { return loaded_.takeChangeOnDisk(); }

    // Lets tests act at, or make fail, each step of a save.
    void setFaultInjector(FaultInjector fault) { fault_ = std::move(fault); }

private:
    LoadedFile loaded_;
    FaultInjector fault_;
};

}  // namespace savestate
