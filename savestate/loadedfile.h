#pragma once

#include "statefile.h"

#include <string>

namespace savestate {

// The savestate an editing session works on: its name, the version of it
// that was loaded or last saved and that version's head bytes, whether that
// version is this program's own write, and whether the file looks like a
// savestate at all.
class LoadedFile {
public:
    bool isLoaded() const { return !name_.empty(); }
    const std::string &name() const { return name_; }
    const FileStamp &version() const { return version_; }
    const Bytes &head() const { return head_; }
    bool looksLikeSavestate() const { return looksLikeSavestate_; }
    // Whether the version known here is what this session wrote: FILE.bak
    // then already holds the version before it, and a save keeps it. (A
    // save also knows the writes of earlier runs, by the mark they left.)
    bool isOwnWrite() const { return ownWrite_; }

    // Whether the file on disk is no longer the version known here (its
    // stamp or its head differ): another program wrote it. False when it is
    // gone; a save reports that itself.
    bool changedOnDisk() const;

    // For a watcher: true the first time a change on disk is seen since the
    // last load or save, false after that.
    bool takeChangeOnDisk();

    void remember(const std::string &name, const FileStamp &version, Bytes head, bool looksLikeSavestate,
                  bool ownWrite);

    // Every byte of the version known here, where it was kept (see
    // Process::keepVersionWhole); empty otherwise. remember() forgets it.
    const Bytes &wholeVersion() const { return whole_; }
    void keepWhole(Bytes whole) { whole_ = std::move(whole); }

private:
    std::string name_;
    FileStamp version_;
    Bytes head_;
    bool looksLikeSavestate_ = false;
    bool ownWrite_ = false;
    bool changeReported_ = false;
    Bytes whole_;
};

}  // namespace savestate
