#pragma once

#include "statefile.h"

#include <string>

namespace savestate {

// The savestate an editing session works on: its name, the version of it
// that was loaded or last saved, whether this session has kept that
// version's backup, and whether the file looks like a savestate at all.
class LoadedFile {
public:
    bool isLoaded() const { return !name_.empty(); }
    const std::string &name() const { return name_; }
    const FileStamp &version() const { return version_; }
    bool looksLikeSavestate() const { return looksLikeSavestate_; }
    // Whether FILE.bak already holds what was there before this session
    // first wrote the file, so a save of the same version needs no new one.
    bool backedUp() const { return backedUp_; }

    // Whether the file on disk is no longer the version known here: another
    // program wrote it. False when it is gone; a save reports that itself.
    bool changedOnDisk() const;

    // For a watcher: true the first time a change on disk is seen since the
    // last load or save, false after that.
    bool takeChangeOnDisk();

    void remember(const std::string &name, const FileStamp &version, bool looksLikeSavestate, bool backedUp);

private:
    std::string name_;
    FileStamp version_;
    bool looksLikeSavestate_ = false;
    bool backedUp_ = false;
    bool changeReported_ = false;
};

}  // namespace savestate
