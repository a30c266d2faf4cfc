#pragma once

#include "conversions.h"
#include "edit.h"
#include "fieldmap.h"
#include "loadedfile.h"
#include "statefile.h"
#include "stateerror.h"

#include <optional>
#include <string>
#include <vector>

namespace savestate {

// What the user has agreed to for one save.
struct SaveConsent {
    // Overwrite the file although another program wrote it since it was
    // loaded; its version then becomes the backup.
    bool overwriteChanged = false;
    // Write into a file that does not start like a savestate.
    bool writeNonSavestate = false;
};

// What a save did.
struct SaveResult {
    // Why nothing was written: the file and its backup are as they were.
    std::optional<StateError> refusal;
    // Whether the save wrote the file (a save that changes no byte writes nothing).
    bool written = false;
    // What went wrong after the file was written (StateError::isAfterWrite):
    // it holds the boxes all the same.
    std::vector<StateError> warnings;
};

// Loads and saves savestates for one editing session. File names are the
// bytes given to the system.
class Process {
public:
    // Sets the text of every field's box from fileName and makes it the
    // loaded file. An empty name does nothing. On an error no text changes.
    std::optional<StateError> LoadState(const std::string &fileName, FieldTexts &texts);

    // Writes every box into fileName, then the fill ranges of the chosen
    // groups, and sets every box to what the save wrote. Every box is
    // checked before anything is written. The save is built from one read of
    // the file, and refused (unless the consent says otherwise) when that is
    // not the version loaded or when the file does not look like a
    // savestate. A save that changes no byte writes nothing. The first save
    // of a version this program did not write keeps that version as
    // fileName + ".bak". When another program writes the file right after
    // the save, a warning says so and the boxes show what the save wrote. An
    // empty name does nothing.
    SaveResult SaveState(const std::string &fileName, FieldTexts &texts, FillGroups groups, SaveConsent consent = {});

    // Keeps every byte of the version loaded or saved from now on (read once
    // more after a load), so that a file another program deletes or moves
    // can be written again. Kept only when what is read is that version.
    void keepVersionWhole();
    bool canWriteAgain() const { return !loaded_.wholeVersion().empty(); }
    // Writes the loaded file again under its name, which nothing may hold
    // by then: the version kept, with the boxes and the fills written into
    // it as a save writes them. Every box is checked first.
    SaveResult writeAgain(FieldTexts &texts, FillGroups groups);

    const LoadedFile &loadedFile() const { return loaded_; }
    // For a watcher of the loaded file; see LoadedFile::takeChangeOnDisk.
    bool takeChangeOnDisk() { return loaded_.takeChangeOnDisk(); }

private:
    void rememberWhole(Bytes whole, const Bytes &head);

    LoadedFile loaded_;
    bool keepWhole_ = false;
};

}  // namespace savestate
