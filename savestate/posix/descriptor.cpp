/*
 * Wraps open descriptors and the calls made through them, handing a failed call's errno back as
 * the return value. Reads and writes carry their own offsets, so they neither use nor move the
 * descriptor's position. copyData finds the stretches of data between holes and gives each to
 * copyBytes, which turns to copyThroughBuffer where the kernel cannot do the copy. Only after the
 * last stretch does it check the source's size and set the target's.
 */
#include "descriptor.h"

#include "system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace savestate::posix {

// Takes ownership of the new number. It must not be the one already held, since that one is closed
// first.
void Descriptor::reset(int descriptor)
{
    if (descriptor_ >= 0)
        system().close(descriptor_);
    descriptor_ = descriptor;
}

bool Status::isRegular() const { return S_ISREG(type); }
bool Status::isFolder() const { return S_ISDIR(type); }
bool Status::isFifo() const { return S_ISFIFO(type); }
bool Status::isDevice() const { return S_ISCHR(type) || S_ISBLK(type); }
bool Status::isStickyFolder() const { return isFolder() && (mode & S_ISVTX) != 0; }

// Splits st_mode in two: 0100644 gives mode 0644 and type 0100000. Seconds and nanoseconds become
// one count, so 2 s and 5 ns give 2'000'000'005.
Status statusFrom(const struct stat &facts)
{
    Status status;
    status.stamp = FileStamp{std::uint64_t(facts.st_dev), std::uint64_t(facts.st_ino), std::int64_t(facts.st_size),
                             std::int64_t(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec};
    status.changedNs = std::int64_t(facts.st_ctim.tv_sec) * 1'000'000'000 + facts.st_ctim.tv_nsec;
    status.owner = facts.st_uid;
    status.group = facts.st_gid;
    status.mode = facts.st_mode & 07777;
    status.type = facts.st_mode & S_IFMT;
    status.links = unsigned(facts.st_nlink);
    return status;
}

int statusOf(int descriptor, Status *status)
{
    struct stat facts {};
    if (system().fstat(descriptor, &facts) != 0)
        return errno;
    *status = statusFrom(facts);
    return 0;
}

int readAt(int descriptor, std::span<std::uint8_t> into, std::int64_t offset, std::size_t *got)
{
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t read =
            system().pread(descriptor, into.data() + done, into.size() - done, off_t(offset) + off_t(done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return errno;
        // The end of the file is no error: the caller sees it as got being smaller than the span.
        if (read == 0)
            break;
        done += std::size_t(read);
    }
    *got = done;
    return 0;
}

// One pwrite may take only part of the data: if 60 of 100 bytes are taken, the next call starts at
// byte 60 and at offset + 60. Empty data succeeds without a call.
int writeAt(int descriptor, std::span<const std::uint8_t> data, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t written =
            system().pwrite(descriptor, data.data() + done, data.size() - done, off_t(offset) + off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        done += std::size_t(written);
    }
    return 0;
}

namespace {

// Copies through a small buffer, where the kernel cannot copy between the files.
int copyThroughBuffer(int from, int to, off_t begin, off_t end)
{
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (off_t at = begin; at < end;) {
        std::size_t got = 0;
        const std::size_t wanted = std::min<std::size_t>(buffer.size(), std::size_t(end - at));
        if (const int error = readAt(from, std::span(buffer.data(), wanted), at, &got))
            return error;
        if (got == 0)
            return EAGAIN;
        // Writes what was read, not what was wanted, so a short read only makes this step smaller.
        if (const int error = writeAt(to, std::span(buffer.data(), got), at))
            return error;
        at += off_t(got);
    }
    return 0;
}

// copyFileRange moves in and out forward itself. Both start at begin and stay equal, so after an
// interruption or a partial copy the loop just goes on.
int copyBytes(int from, int to, off_t begin, off_t end)
{
    loff_t in = begin, out = begin;
    while (in < end) {
        const ssize_t done = system().copyFileRange(from, &in, to, &out, std::size_t(end - in));
        if (done > 0)
            continue;
        if (done == 0)
            return EAGAIN;
        if (errno == EINTR)
            continue;
        // These codes say that the kernel cannot copy between this pair of files, for instance
        // across file systems. Other failures, such as a full disk, would hit the buffer copy too
        // and are returned.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        return copyThroughBuffer(from, to, off_t(in), end);
    }
    return 0;
}

}  // namespace

// With begin 100, end 10000 and a hole from 4096 to 8192, this copies 100 to 4096, then 8192 to
// 10000. Skipped ranges are not written or cleared, so the target must hold no data there
// beforehand.
int copyData(int from, int to, std::int64_t begin, std::int64_t end)
{
    off_t position = off_t(begin);
    while (position < end) {
        off_t data = system().lseek(from, position, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // only a hole is left
        if (data < 0)
            data = position;  // the file system does not tell holes apart
        if (data >= end)
            break;
        off_t hole = system().lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = off_t(end);
        if (const int error = copyBytes(from, to, data, hole))
            return error;
        position = hole;
    }
    // A hole is also what lies past the end of a file shortened meanwhile.
    Status source;
    if (const int error = statusOf(from, &source))
        return error;
    if (source.stamp.size < end)
        return EAGAIN;
    // A hole at the end was never written, so the target is still too short until its size is set
    // here.
    return system().ftruncate(to, off_t(end)) == 0 ? 0 : errno;
}

// A file that ends before end counts as different, not as a failure; an empty range counts as the
// same. The answer in same is valid only when 0 is returned.
int sameBytes(int first, int second, std::int64_t begin, std::int64_t end, bool *same)
{
    std::vector<std::uint8_t> one(256 * 1024), other(one.size());
    *same = true;
    for (std::int64_t at = begin; at < end;) {
        const std::size_t wanted = std::size_t(std::min<std::int64_t>(std::int64_t(one.size()), end - at));
        std::size_t gotOne = 0, gotOther = 0;
        if (const int error = readAt(first, std::span(one.data(), wanted), at, &gotOne))
            return error;
        if (const int error = readAt(second, std::span(other.data(), wanted), at, &gotOther))
            return error;
        if (gotOne != wanted || gotOther != wanted || std::memcmp(one.data(), other.data(), wanted) != 0) {
            *same = false;
            return 0;
        }
        at += std::int64_t(wanted);
    }
    return 0;
}

int syncFile(int descriptor) { return system().fsync(descriptor) == 0 ? 0 : errno; }

}  // namespace savestate::posix
