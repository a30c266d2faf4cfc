/*
 * Makes one open file match another in owner, group, extended attributes and mode, and keeps the
 * mark as bytes in an attribute of its own. Most system calls go through system(), and errno is
 * read directly after a failed one. giveAttributesOf goes through owner, attributes and mode in
 * that order; an error ends it and leaves what was already given in place. canGiveOwnerAndGroup
 * answers beforehand, without touching a file, whether the owner step can succeed in full.
 */
#include "attributes.h"

#include "system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace savestate::posix {

namespace {

// Must stay out of the lists compared below: otherwise the old file's mark would be copied onto
// the new one, or the new one's own removed.
constexpr char markName[] = "user.vantorra.written";

// The names of a file's extended attributes; 0 or errno.
int attributeNames(int descriptor, std::vector<std::string> *names)
{
    std::vector<char> list;
    for (;;) {
        const ssize_t size = system().flistxattr(descriptor, nullptr, 0);
        if (size < 0)
            return lacksAttributes(errno) ? 0 : errno;
        list.resize(std::size_t(size));
        const ssize_t got = system().flistxattr(descriptor, list.data(), list.size());
        // Only ERANGE asks for the size again; other failures end the call.
        if (got < 0 && errno == ERANGE)
            continue;  // it grew meanwhile
        if (got < 0)
            return errno;
        list.resize(std::size_t(got));
        break;
    }
    for (std::size_t start = 0; start < list.size();) {
        const std::string name(list.data() + start);
        // Steps over the name and its closing zero byte: after "user.a" at 0 the next name starts
        // at 7.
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
        const ssize_t size = system().fgetxattr(descriptor, name.c_str(), nullptr, 0);
        if (size < 0)
            return errno;
        value->resize(std::size_t(size));
        const ssize_t got = system().fgetxattr(descriptor, name.c_str(), value->data(), value->size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return errno;
        // Cut to what was read, since the value can be shorter by the second call.
        value->resize(std::size_t(got));
        return 0;
    }
}

int giveOwner(int to, const Status &from)
{
    Status made;
    if (const int error = statusOf(to, &made))
        return error;
    // Only root can give a file away, and it sets owner and group in one call. Others go on to the
    // group alone.
    if (made.owner != from.owner && system().geteuid() == 0)
        return system().fchown(to, from.owner, from.group) == 0 ? 0 : errno;
    // EPERM is no error here, so success does not prove that the group was given;
    // canGiveOwnerAndGroup tells that.
    if (made.group != from.group && system().fchown(to, uid_t(-1), from.group) != 0 && errno != EPERM)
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
        // Surplus attributes go before the wanted ones are set; an access list left behind could
        // let in users the old file kept out.
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && system().fremovexattr(to, name.c_str()) != 0) {
            *failedAttribute = true;
            return errno;
        }
    }
    std::vector<char> value, current;
    for (const std::string &name : wanted) {
        if (const int error = attributeValue(from, name, &value)) {
            if (error == ENODATA)
                continue;  // removed meanwhile: the check at the commit sees the change
            return error;
        }
        // If the target's value cannot be read, it is simply set; setting an equal one again could
        // be refused for no gain.
        if (attributeValue(to, name, &current) == 0 && current == value)
            continue;  // the new file has it already (a label its folder gave it)
        if (system().fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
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
    return system().fchmod(to, fromStatus.mode) == 0 ? 0 : errno;
}

bool lacksAttributes(int code) { return code == ENOTSUP || code == ENOSYS; }

bool canGiveOwnerAndGroup(const Status &of)
{
    const uid_t user = system().geteuid();
    if (user == 0)
        return true;
    if (of.owner != user)
        return false;
    if (of.group == ::getegid())
        return true;
    // A size of 0 asks for the number of groups; max turns a failure's -1 into 0, which would
    // otherwise become a huge size.
    std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(int(groups.size()), groups.data());
    // If the list has outgrown the vector, count is -1 and the answer is no. The search stops at
    // count, as fewer groups may have come back than there was room for.
    return count >= 0 && std::find(groups.begin(), groups.begin() + count, gid_t(of.group)) != groups.begin() + count;
}

int writeMark(int descriptor, const EditorMark &mark)
{
    const std::vector<std::uint8_t> bytes = markBytes(mark);
    return system().fsetxattr(descriptor, markName, bytes.data(), bytes.size(), 0) == 0 ? 0 : errno;
}

std::optional<EditorMark> readMark(int descriptor)
{
    std::uint8_t bytes[64] = {};
    // A value longer than 64 bytes fails with ERANGE and so counts as no mark.
    const ssize_t length = system().fgetxattr(descriptor, markName, bytes, sizeof bytes);
    if (length < 0)
        return std::nullopt;
    // Only the bytes actually read are passed on, so a short value is not filled up with the
    // array's zeros.
    return markFromBytes(std::span(bytes, std::size_t(length)));
}

}  // namespace savestate::posix
