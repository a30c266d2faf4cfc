#include "loadedfile.h"

namespace savestate {

bool LoadedFile::changedOnDisk() const
{
    if (!isLoaded())
        return false;
    const std::optional<FileStamp> now = stampOf(name_);
    return now && *now != version_;
}

bool LoadedFile::takeChangeOnDisk()
{
    if (changeReported_ || !changedOnDisk())
        return false;
    changeReported_ = true;
    return true;
}

void LoadedFile::remember(const std::string &name, const FileStamp &version, bool looksLikeSavestate, bool backedUp)
{
    name_ = name;
    version_ = version;
    looksLikeSavestate_ = looksLikeSavestate;
    backedUp_ = backedUp;
    changeReported_ = false;
}

}  // namespace savestate
