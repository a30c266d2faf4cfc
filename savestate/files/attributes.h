#pragma once

// What a file is besides its bytes: owner, group, mode, access list and
// extended attributes, given from one file to the new one that stands in
// for it; and the mark by which a later run knows a file as this program's
// own last write.
#include "descriptor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace savestate::files {

// Gives `to` the owner, group, mode, access list and extended attributes of
// `from`: root keeps the owner too, others keep the group where they belong
// to it. Attributes only `to` has (an access list inherited from its folder)
// are removed. Sets failedAttribute when an attribute (the access list is
// one: system.posix_acl_access) could not be set, so that the caller can
// refuse rather than leave the new file open to more than the old one.
int giveAttributesOf(int from, const Status &fromStatus, int to, bool *failedAttribute);

// Whether a save can give a new file the owner and group of `of`: root
// can; another user only where the file is theirs and its group is one of
// theirs.
bool canGiveOwnerAndGroup(const Status &of);

// What this program wrote into a file: its size and modification time, a
// hash of its head and the token of the save that wrote it (the names of
// that save's hidden files). Nothing in it depends on the device the file
// system is mounted from, so the mark holds wherever the disk is mounted.
struct EditorMark {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t headHash = 0;
    std::string token;
    bool operator==(const EditorMark &) const = default;
    bool names(const Status &status, std::uint64_t headHashOfFile) const
    {
        return size == status.stamp.size && modifiedNs == status.stamp.modifiedNs && headHash == headHashOfFile;
    }
};

std::uint64_t hashOf(std::span<const std::uint8_t> bytes);

// Stores the mark as an extended attribute (user.vantorra.written), small
// enough to stay in the inode's own room for attributes. 0, ENOTSUP where
// the file system keeps no extended attributes, or the errno of the failure.
int writeMark(int descriptor, const EditorMark &mark);
bool lacksAttributes(int code);
std::optional<EditorMark> readMark(int descriptor);

}  // namespace savestate::files
