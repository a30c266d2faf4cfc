#pragma once

#include <cstdint>

namespace savestate {

// What identifies one version of a file on disk: a rewrite in place changes
// its size or modification time, a replacement its identity (device and
// inode on POSIX, volume serial and file index on Windows). Where times are
// kept in whole seconds a rewrite of the same size can keep the stamp; the
// head bytes a load keeps tell it apart.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

}  // namespace savestate
