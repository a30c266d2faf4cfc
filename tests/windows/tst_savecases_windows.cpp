// The table of save scenarios (cases/savecases.h) on Windows: each row's
// save runs through a system object that wraps the real calls and, at the
// call of the row's step, fails it, ends the process (then a save without
// faults follows), or acts as the emulator through a handle of its own.
// Rows that do not hold on Windows say why in the table and are skipped.
#include "check.h"
#include "savescene.h"
#include "winfiles.h"

#include "savestate/process.h"
#include "savestate/saveplan.h"
#include "savestate/windows/handle.h"
#include "savestate/windows/system.h"
#include "savestate/windows/text.h"

#include <algorithm>
#include <cstdio>
#include <shellapi.h>
#include <string>

using namespace savestate;
using namespace winfiles;
using cases::Held;
using cases::Outcome;
using cases::SaveAct;
using cases::SaveStep;
using savestate::windows::utf8Of;
using savescene::Scene;

namespace {

// Rows of this system's own: a second save of the savestate (a second
// vantorra-cli.exe) runs while the row's save is held at its step, after
// the row's act, and stops as it makes its new file (the disk full): it has
// looked at what it takes for leftovers. The hidden files of the save it
// met are that save's own, and stay.
const cases::SaveCase secondSaveRows[] = {
    {"a second save while the new content is written", cases::LacksNothing, false, false, false, Held::Original,
     SaveStep::NewContentSync, true, SaveAct::Nothing, 1, Outcome::Written, ErrorKind::NotFound, Held::Edited,
     Held::Original, Held::None, nullptr, nullptr},
    {"a second save as the backup is placed", cases::LacksNothing, false, false, false, Held::Original,
     SaveStep::Backup, false, SaveAct::Nothing, 1, Outcome::Written, ErrorKind::NotFound, Held::Edited,
     Held::Original, Held::None, nullptr, nullptr},
    {"head written, the rest and a second save as the backup is placed", cases::LacksNothing, false, false, false,
     Held::EmulatorHead, SaveStep::Backup, false, SaveAct::WriteRest, 1, Outcome::Refused,
     ErrorKind::ChangedWhileSaving, Held::Emulator, Held::OlderBackup, Held::None, nullptr, nullptr},
};

// A second save's system: the real calls, its new file refused for a full
// disk; the clock an hour ahead, so that it does not wait.
class FullDisk : public windows::System {
public:
    HANDLE createFile(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags) override
    {
        if (disposition != CREATE_NEW)
            return System::createFile(path, access, share, disposition, flags);
        SetLastError(ERROR_DISK_FULL);
        return INVALID_HANDLE_VALUE;
    }
    std::int64_t nowNs() override { return System::nowNs() + 3'600'000'000'000; }
};

// The real system, with the row's act at the Windows call of its step. The
// clock runs an hour ahead, so that no save waits, unless the row is about
// the wait.
class StepSystem : public windows::System {
public:
    StepSystem(Scene &scene, bool withFault, const wchar_t *secondSaveBy)
        : scene_(scene), withFault_(withFault), secondSaveBy_(secondSaveBy)
    {
    }

    HANDLE createFile(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags) override
    {
        // The last check opens the savestate by its name once the new content is written through.
        const std::wstring name = path;
        const bool isState = flushed_ && name.size() >= 9 && name.compare(name.size() - 9, 9, L"\\slot.zs2") == 0;
        if (!isState)
            return System::createFile(path, access, share, disposition, flags);
        return around(SaveStep::LastCheck, INVALID_HANDLE_VALUE,
                      [&] { return System::createFile(path, access, share, disposition, flags); });
    }
    BOOL writeFile(HANDLE file, const void *data, DWORD size, DWORD *written, OVERLAPPED *at) override
    {
        return around(SaveStep::NewContentWrite, FALSE, [&] { return System::writeFile(file, data, size, written, at); });
    }
    BOOL flushFileBuffers(HANDLE file) override
    {
        flushed_ = true;
        return around(SaveStep::NewContentSync, FALSE, [&] { return System::flushFileBuffers(file); });
    }
    BOOL replaceFile(const wchar_t *replaced, const wchar_t *replacement, const wchar_t *backup) override
    {
        if (withFault_ && scene_.row.act == SaveAct::CutInCommit) {  // ReplaceFileW's first move, then the end
            MoveFileExW(replaced, backup, MOVEFILE_WRITE_THROUGH);
            TerminateProcess(GetCurrentProcess(), 77);
        }
        return around(SaveStep::Commit, FALSE, [&] { return System::replaceFile(replaced, replacement, backup); });
    }
    BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void *information, DWORD size) override
    {
        // A move to the backup's name, through the handle that holds the file.
        const auto *rename = static_cast<const FILE_RENAME_INFO *>(information);
        const bool toBackup = kind == FileRenameInfo && rename->FileNameLength >= 8 &&
                              std::wstring(rename->FileName + rename->FileNameLength / 2 - 4, 4) == L".bak";
        if (!toBackup)
            return System::setFileInformation(file, kind, information, size);
        return around(SaveStep::Backup, FALSE, [&] { return System::setFileInformation(file, kind, information, size); });
    }
    std::int64_t nowNs() override
    {
        const bool realClock = withFault_ && scene_.row.changedJustNow;
        return System::nowNs() + (realClock ? 0 : 3'600'000'000'000);
    }
    void pause(std::int64_t nanoseconds) override
    {
        around(SaveStep::Waiting, 0, [&] { return System::pause(nanoseconds), 0; });
    }

private:
    template <typename Result, typename Real> Result around(SaveStep step, Result failed, Real real)
    {
        // The moment after the backup is placed is the folder's sync on POSIX.
        const cases::SaveCase &row = scene_.row;
        const bool afterBackup = row.step == SaveStep::FolderSync;
        const bool due = withFault_ && step == (afterBackup ? SaveStep::Backup : row.step) && seen_ < row.times;
        if (!due)
            return real();
        ++seen_;
        if (row.act == SaveAct::Fail) {
            SetLastError(ERROR_IO_DEVICE);
            return failed;
        }
        if (!row.afterStep && !afterBackup)
            actAndSaveAgain();
        const Result result = real();
        if (row.afterStep || afterBackup)
            actAndSaveAgain();
        return result;
    }

    void actAndSaveAgain()
    {
        scene_.act();
        if (!secondSaveBy_)
            return;
        const std::wstring state = scene_.state;
        const Run second = run(secondSaveBy_, {"--save-again", utf8Of(state.substr(0, state.rfind(L'\\')))});
        check::equal(std::string(scene_.row.name) + ": the second save", second.exitCode, 0ul, second.out + second.err);
    }

    Scene &scene_;
    bool withFault_;
    const wchar_t *secondSaveBy_;
    bool flushed_ = false;
    int seen_ = 0;
};

// Loads the savestate and saves an edit of it: the row's edit with its
// fault in place, or another without.
SaveResult save(Scene &scene, bool withFault, const wchar_t *secondSaveBy = nullptr)
{
    Process process;
    FieldTexts texts;
    if (const auto error = process.LoadState(utf8Of(scene.state), texts))
        return {error, false, {}};
    texts[withFault ? "txtLevel(0)" : "txtLevel(1)"] = withFault ? "77" : "9";
    StepSystem system(scene, withFault, secondSaveBy);
    const windows::SystemOverride override(system);
    return process.SaveState(utf8Of(scene.state), texts, {});
}

std::string said(const SaveResult &result)
{
    return result.refusal ? result.refusal->message() : result.written ? "written" : "nothing written";
}

// The folder afterwards: the savestate, its backup when the row has one,
// and the one hidden file the row leaves, with its bytes.
void checkFolder(const std::string &test, const Scene &scene, const TemporaryFolder &folder, Held backup)
{
    std::string expected = "slot.zs2";
    if (backup != Held::None) {
        expected += " slot.zs2.bak";
        check::that(test + ": FILE.bak", readAll(scene.backup) == scene.bytesOf(backup), "FILE.bak holds another version");
    }
    std::string names = utf8Of(folder.names());
    if (scene.row.hidden != Held::None) {
        const std::string hidden = names.substr(0, names.find(' '));
        check::that(test + ": one hidden file left", parseHiddenName(hidden).has_value(), names);
        check::that(test + ": it keeps its version",
                    readAll(folder.file(windows::wideOf(hidden))) == scene.bytesOf(scene.row.hidden), hidden);
        names = names.substr(std::min(names.size(), hidden.size() + 1));
    }
    check::equal(test + ": the folder", names, expected);
}

// The second save of a row of secondSaveRows, in a process of its own:
// exit 0 when it was refused as it made its new file.
int saveAgain(const std::wstring &folder)
{
    const std::string state = utf8Of(folder + L"\\slot.zs2");
    Process process;
    FieldTexts texts;
    if (const auto error = process.LoadState(state, texts))
        return std::fputs(error->message().c_str(), stdout), 1;
    texts["txtLevel(1)"] = std::string(1, '5');
    FullDisk system;
    const windows::SystemOverride override(system);
    const SaveResult result = process.SaveState(state, texts, {});
    std::fputs(said(result).c_str(), stdout);
    return result.refusal && result.refusal->kind == ErrorKind::NotSaved ? 0 : 1;
}

void runRow(const cases::SaveCase &row, int index, const wchar_t *self, const wchar_t *secondSaveBy = nullptr)
{
    const std::string test = row.name;
    if (row.notOnWindows)
        return check::skip(test, row.notOnWindows);
    const TemporaryFolder folder;
    Scene scene(row, folder.path());
    writeAll(scene.backup, scene.bytesOf(Held::OlderBackup));
    writeAll(scene.state, row.loaded == Held::EmulatorHead ? scene.bytesOf(Held::EmulatorHead) : scene.original);
    scene.emulatorFile.reset(CreateFileW(scene.state.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
    check::that(test + ": the emulator opens the savestate", scene.emulatorFile.isOpen(), "it cannot");

    if (row.outcome == Outcome::Killed) {
        const Run killed = run(self, {"--row", std::to_string(index), utf8Of(folder.path())});
        check::equal(test + ": ended at its step", killed.exitCode, 77ul, killed.out + killed.err);
        check::that(test + ": FILE as the save left it", readAll(scene.state) == scene.bytesOf(row.file),
                    "FILE holds another version");
        const SaveResult next = save(scene, false);
        scene.emulatorFile.reset();
        if (row.file != Held::None) {
            check::equal(test + ": the next save", said(next), std::string("written"));
            return checkFolder(test, scene, folder, row.backup);
        }
        // No savestate left: the next save is refused, naming where its last version is.
        check::that(test + ": the next save is refused", next.refusal && next.refusal->kind == row.kind, said(next));
        const std::string named = next.refusal ? next.refusal->backupName : std::string();
        check::that(test + ": naming its last version", !named.empty() && next.refusal->message().find(named) != std::string::npos,
                    said(next));
        check::that(test + ": which holds it", readAll(folder.file(windows::wideOf(named))) == scene.bytesOf(row.hidden),
                    named);
        check::that(test + ": FILE.bak stays", readAll(scene.backup) == scene.bytesOf(row.backup), "FILE.bak changed");
        return;
    }

    const SaveResult result = save(scene, true, secondSaveBy);
    switch (row.outcome) {
    case Outcome::Refused:
        check::that(test + ": refused", result.refusal && !result.written, said(result));
        if (result.refusal)
            check::equal(test + ": the refusal", int(result.refusal->kind), int(row.kind), result.refusal->message());
        break;
    case Outcome::Written:
        check::equal(test + ": written", said(result), std::string("written"));
        check::equal(test + ": without warnings", result.warnings.size(), std::size_t(0),
                     result.warnings.empty() ? "" : result.warnings[0].message());
        break;
    case Outcome::WrittenWithWarning:
        check::equal(test + ": written", said(result), std::string("written"));
        check::equal(test + ": one warning", result.warnings.size(), std::size_t(1));
        if (!result.warnings.empty())
            check::equal(test + ": the warning", int(result.warnings[0].kind), int(row.kind),
                         result.warnings[0].message());
        break;
    case Outcome::Killed: break;
    }
    check::that(test + ": FILE", readAll(scene.state) == scene.bytesOf(row.file), "FILE holds another version");
    scene.emulatorFile.reset();
    checkFolder(test, scene, folder, row.backup);
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count == 4 && std::wstring(arguments[1]) == L"--row") {  // the save a row kills
        Scene scene(cases::saveCases[_wtoi(arguments[2])], arguments[3]);
        const SaveResult result = save(scene, true);
        std::fputs(said(result).c_str(), stdout);
        return 3;  // the step was never reached
    }
    if (count == 3 && std::wstring(arguments[1]) == L"--save-again")
        return saveAgain(arguments[2]);
    for (int index = 0; index < int(std::size(cases::saveCases)); ++index)
        runRow(cases::saveCases[index], index, arguments[0]);
    for (const cases::SaveCase &row : secondSaveRows)
        runRow(row, -1, arguments[0], arguments[0]);
    return check::result("tst_savecases_windows");
}
