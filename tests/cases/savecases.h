#pragma once

// The save's promises as one table of scenarios: what the file system
// lacks, the savestate's names, what happens at which step of the save
// (a failure, a kill, another program's write), and what is left: the
// outcome and the exact bytes of the savestate, its backup and any hidden
// file, the folder holding nothing else. Each system's suite maps a step to
// its own calls and runs every row through its system object.
#include "savestate/stateerror.h"

namespace cases {

// What a row's file system lacks. FUSE file systems (exfat-fuse, ntfs-3g,
// sshfs) lack all four; FAT-like ones all but the rename flags.
enum Lacking : unsigned {
    LacksNothing = 0,
    LacksExchange = 1,
    LacksUnnamedFiles = 2,
    LacksLinks = 4,
    LacksRenameFlags = 8,
    LikeFat = LacksExchange | LacksUnnamedFiles | LacksLinks,
    LikeFuse = LikeFat | LacksRenameFlags,
};

enum class SaveStep {
    None,
    Waiting,           // the save waits for a version changed just now to be still
    NewContentWrite,
    NewContentSync,
    LastCheck,         // the last look at the savestate's name before the commit
    Commit,
    OldVersionSync,    // the version read synced before it becomes the backup
    Backup,            // the version read renamed into the backup
    FolderSync,        // after the commit and the backup
    Mark,              // the new content's mark
    ReadBack,          // the savestate opened again after the save
    InPlaceCopySync,   // a write in place: its backup's copy synced, before the file is checked
    InPlaceFirstMark,  // a write in place: the mark of the content to come, just before the first byte
    InPlaceMarkSync,   // a write in place: that mark synced, before its backup takes its name
    InPlaceLastMark,   // a write in place: the mark of the content written
    InPlaceFileSync,   // a write in place: the file synced
};

enum class SaveAct {
    Nothing,
    Fail,         // the step's call fails with an input/output error
    Kill,         // the save is killed (then a save without faults follows)
    WriteRest,    // the emulator, which truncated the file and wrote its head, writes the rest
    RewriteHead,  // the emulator writes the savestate in place again, through its open descriptor
    Rename,       // the emulator renames its new version over the savestate
    CutInCommit,  // the save is killed inside a commit of two moves, after the first (Windows' ReplaceFileW)
    // The emulator writes the rest, then a second save of the savestate runs
    // until it cannot make its new file (the disk full).
    WriteRestAndSaveAgain,
    // The emulator writes the rest; once its version is the savestate again,
    // another program writes a file under the backup's name.
    WriteRestAndTakeBackupName,
};

// A version of the savestate, by who made it.
enum class Held {
    None,
    Original,       // the version loaded
    Edited,         // the version loaded with the edit
    Emulator,       // another program's version
    EmulatorHead,   // its head alone: the file it truncated and began to write
    EditedOnEmulator,  // the edit's head on the emulator's rest: a write in place that met another
    OlderBackup,
    Outside,        // what another program wrote under the backup's name
};

enum class Outcome { Refused, Written, WrittenWithWarning, Killed };

struct SaveCase {
    const char *name;
    unsigned lacking;
    bool twoNames;       // a second name: a save writes the file in place
    bool large;          // over the size that is read whole
    bool changedJustNow; // the save has to wait for the savestate to be still
    Held loaded;         // what the savestate holds when it is loaded
    SaveStep step;
    bool afterStep;
    SaveAct act;
    int times;           // the act at this many steps of the kind, from the first
    Outcome outcome;
    savestate::ErrorKind kind;  // of the refusal, or of the one warning
    Held file, backup, hidden;  // a killed row's backup is the one after the next save
    // Why a row does not hold on one system, null where it does: such a row
    // is skipped there with this reason.
    const char *notOnPosix;
    const char *notOnWindows;
};

// Why rows do not hold on Windows, as the rows say it.
inline constexpr const char *twoNamesRefused =
    "a file with two names is refused on Windows: ReplaceFileW would split them";
inline constexpr const char *noOldVersionSync =
    "no such step on Windows: the version read is held for reading only, and ReplaceFileW moves it aside";
inline constexpr const char *backupAfterCommit =
    "Windows places the backup after its commit (ReplaceFileW): a failure there is a warning naming the "
    "hidden file that keeps the version read (the row \"backup fails, Windows\")";
inline constexpr const char *renameOverHeldFile =
    "a rename over a file held open is refused on Windows (access denied), so the emulator cannot rename over "
    "the savestate while a save holds it; its write in place at the commit is the row \"written in place at the "
    "commit\"";
inline constexpr const char *commitOfTwoMoves =
    "no such step on POSIX: the commit is one exchange or rename";
inline constexpr const char *secondSaveOwnRows =
    "the Windows runner starts its second save at its own steps, in rows of its own (a running save's hidden "
    "files are held open there, not locked)";
inline constexpr const char *windowsOnly = "the Windows layer's own order; the POSIX layer has its row above";

using savestate::ErrorKind;
inline constexpr SaveCase saveCases[] = {
    // A save does not start inside another program's write, and a write into
    // the version read after the commit is never left behind a saved file;
    // a save that then writes nothing leaves the backup as it was.
    {"head written, the rest while the save waits", LacksNothing, false, false, true, Held::EmulatorHead,
     SaveStep::Waiting, false, SaveAct::WriteRest, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving,
     Held::Emulator, Held::OlderBackup, Held::None, nullptr, nullptr},
    {"written again at every wait", LacksNothing, false, false, true, Held::Original, SaveStep::Waiting, true,
     SaveAct::RewriteHead, 20, Outcome::Refused, ErrorKind::BeingWritten, Held::Emulator, Held::OlderBackup,
     Held::None, nullptr, nullptr},
    {"changed just now, then still", LacksNothing, false, false, true, Held::Original, SaveStep::None, false,
     SaveAct::Nothing, 0, Outcome::Written, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None,
     nullptr, nullptr},
    {"head written, the rest after the backup", LacksNothing, false, false, false, Held::EmulatorHead,
     SaveStep::FolderSync, false, SaveAct::WriteRest, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving,
     Held::Emulator, Held::OlderBackup, Held::None, nullptr, nullptr},
    {"head written, the rest after the backup, no exchange", LacksExchange, false, false, false, Held::EmulatorHead,
     SaveStep::FolderSync, false, SaveAct::WriteRest, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving,
     Held::Emulator, Held::OlderBackup, Held::None, nullptr, nullptr},
    {"head written, the rest after the backup, FUSE", LikeFuse, false, false, false, Held::EmulatorHead,
     SaveStep::FolderSync, false, SaveAct::WriteRest, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving,
     Held::Emulator, Held::OlderBackup, Held::None, nullptr, nullptr},
    {"written in place after the backup was renamed", LacksNothing, false, false, false, Held::Original,
     SaveStep::Backup, true, SaveAct::RewriteHead, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving,
     Held::Emulator, Held::OlderBackup, Held::None, nullptr, nullptr},
    {"head written, the rest and a second save after the backup", LacksNothing, false, false, false,
     Held::EmulatorHead, SaveStep::FolderSync, false, SaveAct::WriteRestAndSaveAgain, 1, Outcome::Refused,
     ErrorKind::ChangedWhileSaving, Held::Emulator, Held::OlderBackup, Held::None, nullptr,
     secondSaveOwnRows},
    {"head written, the rest after the backup, whose name is then taken", LacksNothing, false, false, false,
     Held::EmulatorHead, SaveStep::FolderSync, false, SaveAct::WriteRestAndTakeBackupName, 1, Outcome::Refused,
     ErrorKind::BackupSetAside, Held::Emulator, Held::Outside, Held::OlderBackup, nullptr,
     secondSaveOwnRows},
    {"killed as the backup is replaced", LacksNothing, false, false, false, Held::Original, SaveStep::Backup, false,
     SaveAct::Kill, 1, Outcome::Killed, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr,
     nullptr},
    {"FUSE, killed as the backup is replaced", LikeFuse, false, false, false, Held::Original, SaveStep::Backup, false,
     SaveAct::Kill, 1, Outcome::Killed, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr,
     nullptr},
    {"old version sync fails", LacksNothing, false, false, false, Held::Original, SaveStep::OldVersionSync, false,
     SaveAct::Fail, 1, Outcome::Refused, ErrorKind::NotSaved, Held::Original, Held::OlderBackup, Held::None,
     nullptr, noOldVersionSync},

    {"head written, the rest after the commit", LacksNothing, false, false, false, Held::EmulatorHead,
     SaveStep::Commit, true, SaveAct::WriteRest, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving,
     Held::Emulator, Held::OlderBackup, Held::None, nullptr, nullptr},
    {"written in place at the commit", LacksNothing, false, false, false, Held::Original, SaveStep::Commit, false,
     SaveAct::RewriteHead, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving, Held::Emulator, Held::OlderBackup,
     Held::None, nullptr, nullptr},
    {"killed after the commit", LacksNothing, false, false, false, Held::Original, SaveStep::Commit, true,
     SaveAct::Kill, 1, Outcome::Killed, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr,
     nullptr},
    // Cut off inside ReplaceFileW, a save leaves no savestate: the next
    // refuses, naming the hidden file that keeps its last version.
    {"killed inside the commit, Windows", LacksNothing, false, false, false, Held::Original, SaveStep::Commit, false,
     SaveAct::CutInCommit, 1, Outcome::Killed, ErrorKind::NotFound, Held::None, Held::OlderBackup, Held::Original,
     commitOfTwoMoves, nullptr},
    {"backup fails, Windows", LacksNothing, false, false, false, Held::Original, SaveStep::Backup, false,
     SaveAct::Fail, 1, Outcome::WrittenWithWarning, ErrorKind::SavedWithoutBackup, Held::Edited, Held::OlderBackup,
     Held::Original, windowsOnly, nullptr},
    // The write in place, for a savestate with two names.
    {"in place", LacksNothing, true, false, false, Held::Original, SaveStep::None, false, SaveAct::Nothing, 0,
     Outcome::Written, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr, twoNamesRefused},
    {"in place, the file's sync fails", LacksNothing, true, false, false, Held::Original, SaveStep::InPlaceFileSync,
     false, SaveAct::Fail, 1, Outcome::WrittenWithWarning, ErrorKind::WrittenInPlaceMixed, Held::Edited,
     Held::Original, Held::None, nullptr, twoNamesRefused},
    {"in place, the mark's sync fails", LacksNothing, true, false, false, Held::Original, SaveStep::InPlaceMarkSync,
     false, SaveAct::Fail, 1, Outcome::Refused, ErrorKind::NotSaved, Held::Original, Held::OlderBackup, Held::None, nullptr, twoNamesRefused},
    {"in place, another write just before the first byte", LacksNothing, true, false, false, Held::Original,
     SaveStep::NewContentWrite, false, SaveAct::RewriteHead, 1, Outcome::WrittenWithWarning,
     ErrorKind::WrittenInPlaceMixed, Held::EditedOnEmulator, Held::Original, Held::None, nullptr, twoNamesRefused},
    {"in place, another write before the check", LacksNothing, true, false, false, Held::Original,
     SaveStep::InPlaceCopySync, false, SaveAct::RewriteHead, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving,
     Held::Emulator, Held::OlderBackup, Held::None, nullptr, twoNamesRefused},
    {"in place, killed before the last mark", LacksNothing, true, false, false, Held::Original,
     SaveStep::InPlaceLastMark, false, SaveAct::Kill, 1, Outcome::Killed, ErrorKind::NotFound, Held::Edited,
     Held::Original, Held::None, nullptr, twoNamesRefused},
    {"in place, large", LacksNothing, true, true, false, Held::Original, SaveStep::None, false, SaveAct::Nothing, 0,
     Outcome::Written, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr, twoNamesRefused},
    {"in place, large, killed before the last mark", LacksNothing, true, true, false, Held::Original,
     SaveStep::InPlaceLastMark, false, SaveAct::Kill, 1, Outcome::Killed, ErrorKind::NotFound, Held::Edited,
     Held::Original, Held::None, nullptr, twoNamesRefused},
    {"in place, large, another write before the check", LacksNothing, true, true, false, Held::Original,
     SaveStep::InPlaceCopySync, false, SaveAct::RewriteHead, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving,
     Held::Emulator, Held::OlderBackup, Held::None, nullptr, twoNamesRefused},
    {"in place, killed before the first mark", LacksNothing, true, false, false, Held::Original,
     SaveStep::InPlaceFirstMark, false, SaveAct::Kill, 1, Outcome::Killed, ErrorKind::NotFound, Held::Original,
     Held::Original, Held::None, nullptr, twoNamesRefused},

    // File systems without exchange, unnamed files, links or rename flags.
    {"FUSE", LikeFuse, false, false, false, Held::Original, SaveStep::None, false, SaveAct::Nothing, 0,
     Outcome::Written, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr, nullptr},
    {"FUSE, large", LikeFuse, false, true, false, Held::Original, SaveStep::None, false, SaveAct::Nothing, 0,
     Outcome::Written, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr, nullptr},
    {"FAT-like", LikeFat, false, false, false, Held::Original, SaveStep::None, false, SaveAct::Nothing, 0,
     Outcome::Written, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr, nullptr},
    {"FUSE, replaced before the last check", LikeFuse, false, false, false, Held::Original, SaveStep::LastCheck,
     false, SaveAct::Rename, 1, Outcome::Refused, ErrorKind::ChangedWhileSaving, Held::Emulator, Held::OlderBackup,
     Held::None, nullptr, renameOverHeldFile},
    {"FUSE, killed after the commit", LikeFuse, false, false, false, Held::Original, SaveStep::Commit, true,
     SaveAct::Kill, 1, Outcome::Killed, ErrorKind::NotFound, Held::Edited, Held::Original, Held::None, nullptr,
     nullptr},
    {"FUSE, backup fails", LikeFuse, false, false, false, Held::Original, SaveStep::Backup, false, SaveAct::Fail, 1,
     Outcome::Refused, ErrorKind::NotSaved, Held::Original, Held::OlderBackup, Held::None, nullptr, backupAfterCommit},
};

}  // namespace cases
