#pragma once

// Open descriptors that close themselves, what the system says of a file,
// and reading, writing and copying bytes. Functions here and in the other
// headers of this folder return 0 or the errno of the failure.
#include "savestate/filestamp.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace savestate::posix {

// An open file or folder, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.descriptor_, -1));
        return *this;
    }

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    void reset(int descriptor = -1);

private:
    int descriptor_ = -1;
};

// What the system says of a file or folder.
struct Status {
    FileStamp stamp;
    // The change time: every write, rename, link and change of attributes
    // moves it, and no program can set it back.
    std::int64_t changedNs = 0;
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;  // permission bits, set-ID and sticky bits
    unsigned type = 0;  // the S_IFMT bits
    unsigned links = 0;
    bool isRegular() const;
    bool isFolder() const;
    bool isFifo() const;
    bool isDevice() const;
    bool isStickyFolder() const;
    bool sameFileAs(const Status &other) const
    {
        return stamp.device == other.stamp.device && stamp.inode == other.stamp.inode;
    }
    // The same file, untouched since this status was taken.
    bool untouchedSince(const Status &earlier) const
    {
        return sameFileAs(earlier) && stamp == earlier.stamp && changedNs == earlier.changedNs;
    }
};

int statusOf(int descriptor, Status *status);
Status statusFrom(const struct stat &facts);

// Reads into `into` from offset on until it is full or the file ends; sets
// got to the bytes read.
int readAt(int descriptor, std::span<std::uint8_t> into, std::int64_t offset, std::size_t *got);
int writeAt(int descriptor, std::span<const std::uint8_t> data, std::int64_t offset);

// Copies bytes begin..end of one file to the same places of another,
// leaving holes as holes, and sets the other's size to end. EAGAIN when the
// source ended before end (another program shortened it meanwhile).
int copyData(int from, int to, std::int64_t begin, std::int64_t end);

// Whether bytes begin..end of two files are the same; 0 or errno.
int sameBytes(int first, int second, std::int64_t begin, std::int64_t end, bool *same);

// Syncs a file's data and metadata (its attributes too) to the disk.
int syncFile(int descriptor);

}  // namespace savestate::posix
