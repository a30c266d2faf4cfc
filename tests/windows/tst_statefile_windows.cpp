// The Windows file layer's promises that Wine can show; those only Windows
// on NTFS can show run there and are skipped under Wine with the reason.
#include "check.h"
#include "winfiles.h"

#include "demo/demostate.h"
#include "savestate/saveplan.h"
#include "savestate/process.h"
#include "savestate/windows/files.h"
#include "savestate/windows/system.h"
#include "savestate/windows/text.h"

#include <chrono>
#include <sddl.h>
#include <shellapi.h>
#include <vector>

using namespace savestate;
using namespace winfiles;
using savestate::windows::utf8Of;
using savestate::windows::wideOf;

namespace {

// Loads a file, sets the gold and saves it, as one run of the command
// line does; returns the save's error.
std::optional<StateError> setGold(const std::wstring &file, const char *gold)
{
    Process process;
    FieldTexts texts;
    if (auto error = process.LoadState(utf8Of(file), texts))
        return error;
    texts[2] = gold;  // txtGold
    return process.SaveState(utf8Of(file), texts, {}).refusal;
}

std::string kindOf(const std::optional<StateError> &error) { return error ? error->message() : "saved"; }

std::string names(const TemporaryFolder &folder) { return utf8Of(folder.names()); }

// The real system, with an act just before or just after the nth call of
// one kind: another program's write, or the end of the process.
class ActingSystem : public windows::System {
public:
    enum class Call { Flush, Replace, Move };
    ActingSystem(Call call, int nth, bool after, void (*act)()) : call_(call), nth_(nth), after_(after), act_(act) {}

    BOOL flushFileBuffers(HANDLE file) override
    {
        return around(Call::Flush, [&] { return System::flushFileBuffers(file); });
    }
    BOOL replaceFile(const wchar_t *replaced, const wchar_t *replacement, const wchar_t *backup) override
    {
        return around(Call::Replace, [&] { return System::replaceFile(replaced, replacement, backup); });
    }
    BOOL moveFile(const wchar_t *from, const wchar_t *to, DWORD flags) override
    {
        return around(Call::Move, [&] { return System::moveFile(from, to, flags); });
    }
    BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void *information, DWORD size) override
    {
        // A move through the handle that holds the file.
        const auto real = [&] { return System::setFileInformation(file, kind, information, size); };
        return kind == FileRenameInfo ? around(Call::Move, real) : real();
    }

private:
    template <typename Real> BOOL around(Call call, Real real)
    {
        const bool due = call == call_ && ++seen_ == nth_;
        if (due && !after_)
            act_();
        const BOOL result = real();
        if (due && after_)
            act_();
        return result;
    }

    Call call_;
    int nth_;
    bool after_;
    void (*act_)();
    int seen_ = 0;
};

void aSaveKeepsTheVersionBeforeAsBackup()
{
    const TemporaryFolder folder;
    const std::wstring file = folder.file(L"a.zs1");
    writeAll(file, makeDemoState());
    Process process;
    FieldTexts texts;
    process.LoadState(utf8Of(file), texts);
    texts[2] = std::string(1, '5');
    check::equal("first save", kindOf(process.SaveState(utf8Of(file), texts, {}).refusal), std::string("saved"));
    check::that("the version before is FILE.bak", readAll(file + L".bak") == makeDemoState(), "FILE.bak differs");
    check::equal("the folder holds the file and its backup", names(folder), std::string("a.zs1 a.zs1.bak"));
    const Bytes first = readAll(file);
    texts[2] = std::string(1, '6');
    check::equal("second save in the same session", kindOf(process.SaveState(utf8Of(file), texts, {}).refusal), std::string("saved"));
    check::that("FILE.bak still holds the version not written here", readAll(file + L".bak") == makeDemoState(),
                "FILE.bak was replaced by this program's own write");
    check::that("the file holds the new value", readAll(file) != first, "unchanged");
    const DWORD attributes = GetFileAttributesW(file.c_str());
    check::that("the saved file is not hidden", !(attributes & FILE_ATTRIBUTE_HIDDEN), "hidden");
}

void aChangedFileIsRefused()
{
    const TemporaryFolder folder;
    const std::wstring file = folder.file(L"a.zs1");
    writeAll(file, makeDemoState());
    Process process;
    FieldTexts texts;
    process.LoadState(utf8Of(file), texts);
    Bytes other = makeDemoState();
    other[100] ^= 0xFF;
    writeAll(file, other);
    texts[2] = std::string(1, '5');  // (GCC 12 misreads the assignment of a literal as an overlapping copy)
    const auto error = process.SaveState(utf8Of(file), texts, {}).refusal;
    check::that("changed since load", error && error->kind == ErrorKind::ChangedSinceLoad, kindOf(error));
    check::that("the other program's version stays", readAll(file) == other, "overwritten");
    check::equal("nothing else made", names(folder), std::string("a.zs1"));
}

// Another program writes the file while the save runs: in its tail, with
// its last-write time set back, so that only the content tells.
void aWriteDuringTheSaveIsRefused()
{
    const TemporaryFolder folder;
    static std::wstring file;
    file = folder.file(L"w.zs1");
    writeAll(file, makeDemoState());
    static Bytes other;
    other = makeDemoState();
    other[other.size() - 10] ^= 0xFF;
    // Once the new content is written through, before the check.
    ActingSystem system(ActingSystem::Call::Flush, 1, true, [] {
        windows::Handle writer(CreateFileW(file.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                           nullptr));
        FILETIME written;
        GetFileTime(writer.get(), nullptr, nullptr, &written);
        DWORD done = 0;
        WriteFile(writer.get(), other.data(), DWORD(other.size()), &done, nullptr);
        SetFileTime(writer.get(), nullptr, nullptr, &written);
    });
    const windows::SystemOverride override(system);
    const auto error = setGold(file, "5");
    check::that("a write in the tail with the time set back is seen",
                error && error->kind == ErrorKind::ChangedWhileSaving, kindOf(error));
    check::that("the other program's version stays", readAll(file) == other, "overwritten");
    check::equal("nothing else left", names(folder), std::string("w.zs1"));
}

// Another program writes the file between the last check and the commit
// (the window left on Windows): the last look after the commit sees it, and
// its version is put back as the file; nothing was written. (A rename over
// the file fails there while the save holds it open, under Wine and on
// Windows without POSIX rename semantics.)
void aWriteAtTheLastMomentIsKept()
{
    const TemporaryFolder folder;
    static std::wstring file;
    file = folder.file(L"v.zs1");
    writeAll(file, makeDemoState());
    static Bytes other;
    other = makeDemoState();
    other[50] ^= 0xFF;
    ActingSystem system(ActingSystem::Call::Replace, 1, false, [] { writeAll(file, other); });
    const windows::SystemOverride override(system);
    const auto error = setGold(file, "5");
    check::that("written after the check: refused", error && error->kind == ErrorKind::ChangedWhileSaving,
                kindOf(error));
    check::that("the other program's version is the file", readAll(file) == other, "lost");
    check::equal("nothing else left", names(folder), std::string("v.zs1"));
}

void aHeldFileIsBusy()
{
    const TemporaryFolder folder;
    const std::wstring file = folder.file(L"a.zs1");
    writeAll(file, makeDemoState());
    // As an emulator that lets others read and write, but not replace.
    windows::Handle held(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    const auto started = std::chrono::steady_clock::now();
    const auto error = setGold(file, "5");
    const auto waited = std::chrono::steady_clock::now() - started;
    check::that("held without delete sharing: busy", error && error->kind == ErrorKind::FileBusy, kindOf(error));
    check::that("after retrying", waited > std::chrono::milliseconds(1500), "gave up at once");
    if (error)
        check::equal("its line", error->message(),
                     utf8Of(file) + ": is held open by another program (the emulator or a virus scanner), so it "
                                    "cannot be saved; close that program and save again");
    held.reset();
    check::that("the file is as it was", readAll(file) == makeDemoState(), "changed");
    check::equal("nothing else left", names(folder), std::string("a.zs1"));
}

void namesAndAttributes()
{
    const TemporaryFolder folder;
    const std::wstring unusual = folder.file(L"\u00c4rger \u2713 \u6587.zs1");
    writeAll(unusual, makeDemoState());
    check::equal("a non-ASCII name saves", kindOf(setGold(unusual, "5")), std::string("saved"));
    check::that("its backup beside it", readAll(unusual + L".bak") == makeDemoState(), "no backup");

    const std::wstring readOnly = folder.file(L"r.zs1");
    writeAll(readOnly, makeDemoState());
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    const auto refused = setGold(readOnly, "5");
    check::that("a read-only file is refused", refused && refused->kind == ErrorKind::ReadOnlyFile, kindOf(refused));
    check::that("and left as it was", readAll(readOnly) == makeDemoState() && !exists(readOnly + L".bak"), "changed");

    for (const auto &[name, kind] : {std::pair{"NUL", ErrorKind::ReservedName}, std::pair{"con.zs1", ErrorKind::ReservedName},
                                     std::pair{"COM1", ErrorKind::ReservedName}, std::pair{"a.zs1.", ErrorKind::NameNotAllowed},
                                     std::pair{"a.zs1 ", ErrorKind::NameNotAllowed}}) {
        Process process;
        FieldTexts texts;
        const auto error = process.LoadState(utf8Of(folder.path()) + "\\" + name, texts);
        check::that(std::string("name \"") + name + "\"", error && error->kind == kind, kindOf(error));
    }

    // Deeper than the 260 characters of the old limit.
    std::wstring deep = folder.path();
    while (deep.size() < 300) {
        deep += L"\\a-folder-with-a-long-name-" + std::to_wstring(deep.size());
        CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
    }
    const std::wstring longName = L"\\\\?\\" + deep + L"\\deep.zs1";
    writeAll(longName, makeDemoState());
    const std::wstring given = deep + L"\\deep.zs1";  // without the prefix: the layer adds it
    check::equal("a long path saves", kindOf(setGold(given, "5")), std::string("saved"));
    check::that("with its backup", readAll(longName + L".bak") == makeDemoState(), "no backup");
}

// A save ended at each of its points leaves only what the next save of that
// file takes: afterwards the folder holds exactly FILE and FILE.bak.
void leftoversOfKilledSaves(const wchar_t *self)
{
    const wchar_t *points[] = {L"0", L"1", L"2", L"3"};
    for (int point = 0; point < 4; ++point) {
        const TemporaryFolder folder;
        const std::wstring file = folder.file(L"k.zs1");
        const std::wstring sibling = folder.file(L"k.zs2");
        writeAll(file, makeDemoState());
        writeAll(sibling, makeDemoState());
        // The user's own files that merely look like a save's.
        writeAll(folder.file(L".vantorra-settings"), {1, 2, 3});
        writeAll(folder.file(L".vantorra-0123456789abcdef.k.zs1.txt"), {4, 5, 6});
        const Run killed = run(self, {"--kill-at", utf8Of(points[point]), utf8Of(file)});
        const std::string test = "killed at point " + std::to_string(point);
        check::equal(test + ": ended there", killed.exitCode, 77ul);
        const Bytes killedWrite = readAll(file);
        check::that(test + ": left something", names(folder).find(".vantorra-") != std::string::npos || point == 3,
                    names(folder));
        // A save of another file in the folder leaves this file's leftovers alone.
        const std::string left = names(folder);
        check::equal(test + ": sibling saves", kindOf(setGold(sibling, "7")), std::string("saved"));
        check::equal(test + ": and leaves this file's leftovers", names(folder).substr(0, left.size()), left);
        check::equal(test + ": next save", kindOf(setGold(file, "9")), std::string("saved"));
        check::equal(test + ": only the files and backups remain", names(folder),
                     std::string(".vantorra-0123456789abcdef.k.zs1.txt .vantorra-settings k.zs1 k.zs1.bak k.zs2 k.zs2.bak"));
        // Killed after its commit, the save left the version it read under
        // its ".old" name: the next save makes that FILE.bak and backs up
        // nothing over it. Otherwise, without marks, each save backs up the
        // version it loaded (the killed save's write once its backup was placed).
        const Bytes expected = point == 2 ? makeDemoState() : killedWrite;
        check::that(test + ": FILE.bak is the version the killed save read, or the one the next save loaded",
                    readAll(file + L".bak") == expected, "FILE.bak holds another version");
    }
}

// Cut off inside ReplaceFileW, a save leaves the file missing and its last
// version under its hidden name: the refusal to open it says where.
void missingFileNamesItsLastVersion()
{
    const TemporaryFolder folder;
    const std::wstring file = folder.file(L"g.zs1");
    const std::wstring old = wideOf(HiddenName::of("0123456789ab", HiddenName::OldVersion, "g.zs1").text());
    writeAll(folder.file(old), makeDemoState());
    const auto error = setGold(file, "5");
    check::that("missing file is refused", error && error->kind == ErrorKind::NotFound, kindOf(error));
    check::equal("and names its last version", error ? error->backupName : std::string(), utf8Of(old));
    check::that("in words", error && error->reason().find(utf8Of(old)) != std::string::npos,
                error ? error->reason() : "");
}

// A file with a second name is refused, not split in two.
void secondNameIsNotSplit()
{
    const TemporaryFolder folder;
    const std::wstring file = folder.file(L"h.zs1");
    writeAll(file, makeDemoState());
    if (!CreateHardLinkW(folder.file(L"h2.zs1").c_str(), file.c_str(), nullptr)) {
        check::skip("a file with a second name is refused", "this volume keeps no hard links");
        return;
    }
    const auto error = setGold(file, "5");
    check::that("a file with a second name is refused", error && error->kind == ErrorKind::HasSecondName,
                kindOf(error));
    check::that("and left as it was", readAll(file) == makeDemoState() && readAll(folder.file(L"h2.zs1")) == makeDemoState(),
                "the file changed");
    check::equal("with nothing beside it", names(folder), std::string("h.zs1 h2.zs1"));
}

// The points a save is ended at: its new content written through, checked
// (right before the commit), committed, and its backup placed.
int killedChild(int point, const std::wstring &file)
{
    using Call = ActingSystem::Call;
    const struct {
        Call call;
        bool after;
    } points[] = {{Call::Flush, true}, {Call::Replace, false}, {Call::Replace, true}, {Call::Move, true}};
    ActingSystem system(points[point].call, 1, points[point].after, [] { TerminateProcess(GetCurrentProcess(), 77); });
    const windows::SystemOverride override(system);
    return setGold(file, "5") ? 1 : 0;
}

// The file's owner and access list, in Windows' text form.
std::string securityOf(const std::wstring &file)
{
    const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(file.c_str(), wanted, nullptr, 0, &size);
    std::vector<BYTE> descriptor(size);
    if (size == 0 || !GetFileSecurityW(file.c_str(), wanted, descriptor.data(), size, &size))
        return "(unreadable: error " + std::to_string(GetLastError()) + ")";
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1, wanted, &text, nullptr))
        return "(not convertible: error " + std::to_string(GetLastError()) + ")";
    const std::string result = utf8Of(text);
    LocalFree(text);
    return result;
}

void onlyOnWindows()
{
    const char *why = "Wine 8 keeps no NTFS named streams (the mark) and its ReplaceFileW is neither atomic nor "
                      "carries the owner and access list as NTFS does";
    if (check::underWine()) {
        check::skip("a later run knows this program's write by its mark", why);
        check::skip("the owner and an access list of the file's own stay", why);
        return;
    }
    const TemporaryFolder folder;
    const std::wstring file = folder.file(L"m.zs1");
    writeAll(file, makeDemoState());
    check::equal("first run", kindOf(setGold(file, "5")), std::string("saved"));
    check::equal("second run", kindOf(setGold(file, "6")), std::string("saved"));
    check::that("FILE.bak keeps the version before the first run", readAll(file + L".bak") == makeDemoState(),
                "the second run backed up the first run's write");

    // An access list not inherited from the folder (everyone may change
    // the file, anonymous users read it), which a new file would not get.
    const std::wstring guarded = folder.file(L"acl.zs1");
    writeAll(guarded, makeDemoState());
    PSECURITY_DESCRIPTOR own = nullptr;
    check::that("an access list is made",
                ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)(A;;FR;;;AN)", SDDL_REVISION_1,
                                                                     &own, nullptr),
                "error " + std::to_string(GetLastError()));
    check::that("and set on the file", own && SetFileSecurityW(guarded.c_str(), DACL_SECURITY_INFORMATION, own),
                "error " + std::to_string(GetLastError()));
    LocalFree(own);
    const std::string before = securityOf(guarded);
    check::that("the file has its own access list", before.find("(A;;FR;;;AN)") != std::string::npos, before);
    check::equal("a save of it", kindOf(setGold(guarded, "7")), std::string("saved"));
    check::equal("the owner and access list stay", securityOf(guarded), before);
}
}  // namespace

int main()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count == 4 && std::wstring(arguments[1]) == L"--kill-at")
        return killedChild(_wtoi(arguments[2]), arguments[3]);
    aSaveKeepsTheVersionBeforeAsBackup();
    aChangedFileIsRefused();
    aWriteDuringTheSaveIsRefused();
    aWriteAtTheLastMomentIsKept();
    aHeldFileIsBusy();
    namesAndAttributes();
    leftoversOfKilledSaves(arguments[0]);
    missingFileNamesItsLastVersion();
    secondNameIsNotSplit();
    onlyOnWindows();
    return check::result("tst_statefile_windows");
}
