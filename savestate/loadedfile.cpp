/*
 * Tells whether the file on disk is still the version last remembered, by its stamp and head
 * bytes, and reports a difference once until remember() starts afresh.
 */
#include "loadedfile.h"

namespace savestate {

bool LoadedFile::changedOnDisk() const
{
    if (!isLoaded())
        return false;
    StateFile file(name_);
    Bytes head;
    if (file.open() || file.readHead(&head))
        return stampOf(name_).has_value();  // it is there, but no longer a savestate that reads
    return file.stamp() != version_ || head != head_;
}

bool LoadedFile::takeChangeOnDisk()
{
    // The flag is tested first, so the disk is not read again after a report.
    if (changeReported_ || !changedOnDisk())
        return false;
    changeReported_ = true;
    return true;
}

void LoadedFile::remember(const std::string &name, const FileStamp &version, Bytes head,
                          bool looksLikeSavestate, bool ownWrite)
{
    name_ = name;
    version_ = version;
    head_ = std::move(head);
    looksLikeSavestate_ = looksLikeSavestate;
    ownWrite_ = ownWrite;
    changeReported_ = false;
    whole_.clear();
}

}  // namespace savestate
