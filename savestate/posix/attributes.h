#pragma once

// What a file is besides its bytes: owner, group, mode, access list and
// extended attributes, given from one file to the new one that stands in
// for it; and the mark (saveplan.h) stored with a file.
#include "descriptor.h"
#include "savestate/saveplan.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace savestate::posix {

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

// Stores the mark as an extended attribute (user.vantorra.written), small
// enough to stay in the inode's own room for attributes. 0, ENOTSUP where
// the file system keeps no extended attributes, or the errno of the failure.
int writeMark(int descriptor, const EditorMark &mark);
bool lacksAttributes(int code);
std::optional<EditorMark> readMark(int descriptor);

}  // namespace savestate::posix
