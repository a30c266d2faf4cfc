#pragma once

#include "stateerror.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace savestate {

// What identifies one version of a file on disk: a rewrite in place changes
// its size or times, a replacement its inode.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> stampOf(const QString &fileName);

// The steps of a save that can fail, in order. Tests make one fail on purpose.
enum class SaveStep { BackupWrite, TempWrite, Commit, Reload };
using FaultInjector = std::function<bool(SaveStep)>;  // true: fail this step
bool failsAt(const FaultInjector &fault, SaveStep step);

// Reads a savestate file: a regular file of at least minimumStateSize bytes.
// Reads at most maxBytes (all of it when maxBytes is negative). Folders,
// FIFOs and devices are refused without blocking. The content is read into
// the given array, reusing its memory.
std::optional<StateError> readStateFile(const QString &fileName, std::int64_t maxBytes,
                                        QByteArray *content, FileStamp *stamp = nullptr);

// Refuses a file the user may not write, though its folder would let a
// rename replace it.
std::optional<StateError> checkWritable(const QString &fileName);

// Replaces the file's content in one step: a temporary file in the same
// folder, renamed over the file once every byte is on disk. Follows symbolic
// links and keeps the file's permissions.
std::optional<StateError> replaceFileContent(const QString &fileName, const QByteArray &content,
                                             const FaultInjector &fault = {});

// Writes a copy of a file's content beside it the same safe way, with the
// given file's permissions. A symbolic link at copyName is replaced, never
// written through.
std::optional<StateError> writeCopy(const QString &copyName, const QByteArray &content,
                                    const QString &permissionsFrom, const FaultInjector &fault = {});

}  // namespace savestate
