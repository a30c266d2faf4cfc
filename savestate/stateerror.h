#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace savestate {

// What made a load or save fail.
enum class ErrorKind {
    // About the file: its name is the subject.
    NotFound,
    ReadDenied,
    CannotOpen,          // systemCode
    IsFolder,
    IsFifo,
    IsDevice,
    NotRegularFile,
    TooShort,            // size
    CannotRead,          // systemCode
    NotWritable,         // systemCode
    NotSaved,            // step, systemCode (and backupName for FailedStep::MakeBackup)
    BackupNameTooLong,
    ChangedSinceLoad,
    ChangedWhileSaving,
    NotSavestate,
    FolderNotSynced,     // systemCode: the save itself is in place
    ReadBackInjected,    // a test made the read-back fail
    NotInAFolder,        // a program's open stream (/dev/stdin), not a file's name in a folder
    OthersFileInStickyFolder,
    SavedWithoutBackup,  // systemCode, backupName: the save is in place, the old version could not be kept
    SwapBackFailed,      // systemCode, backupName (where the other version is): the save is in place
    // About a box: its name is the subject.
    BoxOutOfRange,       // text, lowest, highest
};

// The step of a save that failed, for ErrorKind::NotSaved.
enum class FailedStep {
    FindRealPlace,
    OpenFolder,
    CreateNewFile,
    WriteNewContent,
    KeepAttributes,
    MakeBackup,
    PlaceBackup,
    Replace,
};

// Turns an English sentence of this module into the user's language. The
// sentence may hold %1, %2 ...; the translation keeps them.
using Translate = std::function<std::string(const char *english)>;

// A load's or save's failure and its facts. reason() and message() word it.
struct StateError {
    ErrorKind kind = ErrorKind::NotFound;
    std::string fileName;      // file errors: the name as given (bytes)
    std::string box;           // value errors: e.g. "txtLevel(1)"
    std::string text;          // value errors: the box's text
    std::int64_t lowest = 0;   // value errors: the numbers the box may hold
    std::int64_t highest = 0;
    std::int64_t size = 0;     // TooShort: the file's size
    int systemCode = 0;        // the errno behind a system failure
    FailedStep step = FailedStep::Replace;
    std::string backupName;    // the backup's name, for FailedStep::MakeBackup
    bool duringReadBack = false;  // the save is in place; reading it back failed

    static StateError aboutFile(ErrorKind kind, std::string fileName, int systemCode = 0);
    static StateError notSaved(std::string fileName, FailedStep step, int systemCode);
    static StateError boxOutOfRange(std::string box, std::string text, std::int64_t lowest, std::int64_t highest);

    bool isValueError() const { return kind == ErrorKind::BoxOutOfRange; }
    // What happened, without the subject: "256 is not between 0 and 255".
    std::string reason(const Translate &translate = {}) const;
    // One line: the file or box, then the reason.
    std::string message(const Translate &translate = {}) const;
};

// The system's reason for a failure (an errno), in the words a user acts
// on: "no space left on the disk", "permission denied".
std::string systemReason(int code, const Translate &translate = {});

// Numbers in messages are grouped the English way: 23,414.
std::string groupedNumber(std::int64_t number);

// Text as it can stand in a one-line message: control characters are
// written as escapes ("3\n00", "\x1b"), and so are bytes that are not UTF-8.
std::string printable(std::string_view text);

// Puts arguments into a sentence's %1, %2 ... in order.
std::string fillIn(std::string_view sentence, std::initializer_list<std::string_view> arguments);

}  // namespace savestate
