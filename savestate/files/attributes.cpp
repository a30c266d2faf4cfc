/*
 * Carries owner, group, extended attributes and mode from one open file to another, and stores or
 * reads a mark, a line of text kept in a single extended attribute. Everything goes by open
 * descriptor, so a rename meanwhile does no harm. giveAttributesOf runs its steps in a fixed order
 * and stops at the first failure, which can leave the target partly changed. hashOf stands apart
 * and touches no file.
 */
#include "attributes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace savestate::files {

namespace {

// attributeNames leaves this name out of its lists, so the mark is neither copied to the new file
// nor removed from it as surplus.
constexpr char markName[] = "user.vantorra.written";

bool lacksAttributes(int code) { return code == ENOTSUP || code == ENOSYS; }

// The names of a file's extended attributes; 0 or errno.
int attributeNames(int descriptor, std::vector<std::string> *names)
{
    std::vector<char> list;
    for (;;) {
        // A size of 0 asks only how much room the names need; the second call fails with ERANGE if
        // they have outgrown it by then.
        const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
        // A file system without extended attributes counts as a file that has none, not as a
        // failure.
        if (size < 0)
            return lacksAttributes(errno) ? 0 : errno;
        list.resize(std::size_t(size));
        const ssize_t got = ::flistxattr(descriptor, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue;  // it grew meanwhile
        if (got < 0)
            return errno;
        list.resize(std::size_t(got));
        break;
    }
    // The names lie end to end, each closed by a zero byte: "user.a" and "user.b" take 14 bytes,
    // and start goes 0, 7, 14.
    for (std::size_t start = 0; start < list.size();) {
        const std::string name(list.data() + start);
        start += name.size() + 1;
        if (name != markName)
            names->push_back(name);
    }
    return 0;
}

// One attribute's value; ENODATA when the file has none of that name.
int attributeValue(int descriptor, const std::string &name, std::vector<char> *value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(descriptor, name.c_str(), nullptr, 0);
        if (size < 0)
            return errno;
        value->resize(std::size_t(size));
        const ssize_t got = ::fgetxattr(descriptor, name.c_str(), value->data(), value->size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return errno;
        // The value may have shrunk between the two calls; a stale tail would spoil the comparison
        // with the other file's value.
        value->resize(std::size_t(got));
        return 0;
    }
}

int giveOwner(int to, const Status &from)
{
    Status made;
    if (const int error = statusOf(to, &made))
        return error;
    if (made.owner != from.owner && ::geteuid() == 0)
        return ::fchown(to, from.owner, from.group) == 0 ? 0 : errno;
    // An owner of -1 leaves the owner as it is. EPERM is accepted: a user outside the group still
    // succeeds, and the file keeps the group it was made with.
    if (made.group != from.group && ::fchown(to, uid_t(-1), from.group) != 0 && errno != EPERM)
        return errno;
    return 0;
}

int giveExtendedAttributes(int from, int to, bool *failedAttribute)
{
    std::vector<std::string> wanted, present;
    if (const int error = attributeNames(from, &wanted))
        return error;
    if (const int error = attributeNames(to, &present))
        return error;
    for (const std::string &name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0) {
            *failedAttribute = true;
            return errno;
        }
    }
    std::vector<char> value, current;
    for (const std::string &name : wanted) {
        if (const int error = attributeValue(from, name, &value))
            return error == ENODATA ? 0 : error;  // removed meanwhile: the check at the commit sees the change
        if (attributeValue(to, name, &current) == 0 && current == value)
            continue;  // the new file has it already (a label its folder gave it)
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            *failedAttribute = true;
            return errno;
        }
    }
    return 0;
}

}  // namespace

int giveAttributesOf(int from, const Status &fromStatus, int to, bool *failedAttribute)
{
    *failedAttribute = false;
    // A change of owner clears the set-user and set-group bits, and an access
    // list sets the mode's group bits, so the mode comes last.
    if (const int error = giveOwner(to, fromStatus))
        return error;
    if (const int error = giveExtendedAttributes(from, to, failedAttribute))
        return error;
    return ::fchmod(to, fromStatus.mode) == 0 ? 0 : errno;
}

std::uint64_t hashOf(std::span<const std::uint8_t> bytes)
{
    // FNV-1a over eight bytes at a time, with a shift to spread each word:
    // enough to tell two versions of a head apart, and quick on every load.
    std::uint64_t hash = 14695981039346656037ull ^ bytes.size();
    std::size_t i = 0;
    // 20 bytes make two words, and the last four bytes go in singly below.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        // Copied because the bytes need not be aligned for a word. The word takes the machine's
        // byte order, and so does the hash.
        std::memcpy(&word, bytes.data() + i, 8);
        hash = (hash ^ word) * 1099511628211ull;
        // Multiplying carries bits only upwards; this brings the high ones back down.
        hash ^= hash >> 29;
    }
    for (; i < bytes.size(); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

bool writeMark(int descriptor, const EditorMark &mark)
{
    char text[256];
    const int length = std::snprintf(text, sizeof text, "1 %llu %llu %lld %lld %016llx %s",
                                     static_cast<unsigned long long>(mark.stamp.device),
                                     static_cast<unsigned long long>(mark.stamp.inode),
                                     static_cast<long long>(mark.stamp.size),
                                     static_cast<long long>(mark.stamp.modifiedNs),
                                     static_cast<unsigned long long>(mark.headHash), mark.token.c_str());
    // snprintf returns the length the whole text would have had, so 256 or more means it was cut;
    // a cut mark is not stored.
    if (length <= 0 || std::size_t(length) >= sizeof text)
        return false;
    return ::fsetxattr(descriptor, markName, text, std::size_t(length), 0) == 0;
}

std::optional<EditorMark> readMark(int descriptor)
{
    // The mark is stored without a closing zero, so the array is cleared and its last byte kept
    // out of the read: sscanf needs an end.
    char text[256] = {};
    const ssize_t length = ::fgetxattr(descriptor, markName, text, sizeof text - 1);
    if (length <= 0)
        return std::nullopt;
    unsigned long long device = 0, inode = 0, hash = 0;
    long long size = 0, modified = 0;
    char token[64] = {};
    // All six fields must be there; with an empty token only five are read and there is no mark.
    // 63 characters and the closing zero fill the token array.
    if (std::sscanf(text, "1 %llu %llu %lld %lld %llx %63s", &device, &inode, &size, &modified, &hash, token) != 6)
        return std::nullopt;
    EditorMark mark;
    mark.stamp = FileStamp{device, inode, size, modified};
    mark.headHash = hash;
    mark.token = token;
    return mark;
}

}  // namespace savestate::files
