// The menu commands (Load, Save, Reload, Exit, About), the other ways to
// open a file (a drop, the command line), the live marks, the title and
// the watch of the loaded file.
#include "editorwindow.h"

#include "savestate/windows/text.h"

#include <shlobj.h>

using savestate::windows::utf8Of;
using savestate::windows::wideOf;

namespace editor {

namespace {

constexpr UINT heldNotice = WM_APP + 1;

// "Description|pattern|" as the Open dialog takes it, then all files.
std::wstring openDialogFilter()
{
    std::wstring filter = wideOf(form::openFilter()) + L"All Files (*.*)|*.*|";
    for (wchar_t &character : filter)
        if (character == L'|')
            character = L'\0';
    return filter;
}

std::string said(const char *sentence, const std::string &argument)
{
    return savestate::fillIn(sentence, {argument});
}

// The file's own name, without its folder.
std::string lastPart(const std::string &fileName)
{
    const std::size_t separator = fileName.find_last_of("\\/");
    return separator == std::string::npos ? fileName : fileName.substr(separator + 1);
}

}  // namespace

void EditorWindow::command(const std::string &name)
{
    if (name == "mnuFileLoad")
        load();
    else if (name == "mnuFileSave")
        save();
    else if (name == "mnuFileReload")
        reload();
    else if (name == "mnuFileExit")
        SendMessageW(window_, WM_CLOSE, 0, 0);
    else if (name == "mnuFileAbout")
        about();
}

void EditorWindow::load()
{
    const std::wstring loaded = wideOf(process_.loadedFile().name());
    const std::size_t separator = loaded.find_last_of(L"\\/");
    const std::wstring startFolder = separator == std::wstring::npos ? std::wstring() : loaded.substr(0, separator);
    ++dialogsOpen_;
    const std::wstring fileName = dialogs_->chooseFileToOpen(window_, startFolder, openDialogFilter());
    --dialogsOpen_;
    if (!fileName.empty())
        openFile(utf8Of(fileName));
}

void EditorWindow::openFile(const std::string &fileName)
{
    if (fileName.empty())
        return;
    savestate::FieldTexts texts;
    const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const std::optional<savestate::StateError> error = process_.LoadState(fileName, texts);
    SetCursor(before);
    if (error) {
        warn(said(form::says::notLoaded, error->message()));
        return;
    }
    showFileTexts(texts);
    watchLoadedFile();
    if (!process_.loadedFile().looksLikeSavestate())
        warn(said(form::says::notASavestate, savestate::printable(process_.loadedFile().name())));
}

void EditorWindow::reload()
{
    openFile(process_.loadedFile().name());
}

void EditorWindow::save()
{
    const savestate::LoadedFile &loaded = process_.loadedFile();
    if (!loaded.isLoaded())
        return;
    const std::string shown = savestate::printable(loaded.name());
    savestate::SaveConsent consent;
    if (loaded.changedOnDisk()) {
        process_.takeChangeOnDisk();  // the question tells of it: no notice besides
        if (!ask(said(form::says::overwriteChanged, shown)))
            return;
        consent.overwriteChanged = true;
    }
    if (!loaded.looksLikeSavestate()) {
        if (!ask(said(form::says::writeNonSavestate, shown)))
            return;
        consent.writeNonSavestate = true;
    }
    savestate::FieldTexts texts = fieldTexts();
    const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const savestate::SaveResult saved = process_.SaveState(loaded.name(), texts, chosenFillGroups(), consent);
    SetCursor(before);
    if (saved.refusal) {
        warn(said(form::says::notSaved, describe(*saved.refusal)));
        return;
    }
    showFileTexts(texts);
    watchLoadedFile();
    if (saved.warnings.empty())
        return;
    // When another program wrote the file right after, the boxes show its version.
    bool changedAfter = false;
    std::string told;
    for (const savestate::StateError &warning : saved.warnings) {
        changedAfter = changedAfter || warning.kind == savestate::ErrorKind::ChangedAfterSave;
        told += (told.empty() ? "" : "\n\n") + describe(warning);
    }
    if (changedAfter)
        reload();
    warn(said(saved.warnings.size() == 1 ? form::says::savedWithWarning : form::says::savedWithWarnings, told));
}

void EditorWindow::about()
{
    std::wstring text;
    for (const std::string &line : form::aboutLines())
        text += (text.empty() ? L"" : L"\r\n") + wideOf(line);
    ++dialogsOpen_;
    dialogs_->showInformation(window_, wideOf(form::aboutTitle()), text);
    --dialogsOpen_;
}

std::string EditorWindow::describe(const savestate::StateError &error) const
{
    return error.isValueError() ? form::refusedBoxText(error.box, error.reason()) : error.message();
}

void EditorWindow::warn(const std::string &text)
{
    ++dialogsOpen_;
    dialogs_->showWarning(window_, wideOf(form::says::warningTitle), wideOf(text));
    if (--dialogsOpen_ == 0 && changeNoticeHeld_)
        PostMessageW(window_, heldNotice, 0, 0);
}

bool EditorWindow::ask(const std::string &text)
{
    ++dialogsOpen_;
    const bool yes = dialogs_->askYesNo(window_, wideOf(form::says::warningTitle), wideOf(text));
    if (--dialogsOpen_ == 0 && changeNoticeHeld_)
        PostMessageW(window_, heldNotice, 0, 0);
    return yes;
}

// Tells of a write by another program once, and never over another dialog:
// a change seen while one is open waits until it has closed.
void EditorWindow::folderChanged()
{
    if (dialogsOpen_ > 0) {
        changeNoticeHeld_ = true;
        return;
    }
    changeNoticeHeld_ = false;
    if (process_.takeChangeOnDisk())
        warn(said(form::says::changedOnDisk, savestate::printable(process_.loadedFile().name())));
}

// The folder of the loaded file is watched: a write into the file, or a
// new file put in its place, wakes the window, which asks the core whether
// the file is still the version loaded. Where Windows cannot watch the
// folder, no notice comes, and a save still refuses a changed file.
void EditorWindow::watchLoadedFile()
{
    const std::wstring name = wideOf(process_.loadedFile().name());
    std::wstring full(MAX_PATH, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), DWORD(full.size()), full.data(), nullptr);
    full.resize(length < full.size() ? length : 0);
    const std::size_t separator = full.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return;
    if (folderWatch_ != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(folderWatch_);
    folderWatch_ = FindFirstChangeNotificationW(full.substr(0, separator + 1).c_str(), FALSE,
                                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME |
                                                    FILE_NOTIFY_CHANGE_SIZE);
}

// A drop hands over a DROPFILES block; its first name is opened. (Read
// here rather than through shell32, which would be loaded at every start.)
void EditorWindow::dropped(HGLOBAL drop)
{
    std::wstring name;
    if (const auto *files = static_cast<const DROPFILES *>(GlobalLock(drop))) {
        const char *names = reinterpret_cast<const char *>(files) + files->pFiles;
        if (files->fWide)
            name = reinterpret_cast<const wchar_t *>(names);
        else
            name = wideOf(names);  // ANSI drops come from old programs only
        GlobalUnlock(drop);
    }
    GlobalFree(drop);  // what DragFinish does
    openFile(utf8Of(name));
}

// A box's mark follows what a save would store of its text: tinted, with
// the reason as its tooltip. The title's mark follows whether the boxes
// still show what the file holds.
void EditorWindow::boxChanged(HWND box)
{
    const savestate::Field *field = savestate::findField(nameOf(box));
    if (!field)
        return;
    std::wstring text(std::size_t(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(box, text.data(), int(text.size()))));
    const savestate::BoxReading reading = savestate::readingOf(field->kind, utf8Of(text));
    if (!markColour_) {
        const COLORREF base = GetSysColor(COLOR_WINDOW), ink = GetSysColor(COLOR_WINDOWTEXT);
        const form::Rgb tint = form::markTint({GetRValue(base), GetGValue(base), GetBValue(base)},
                                              {GetRValue(ink), GetGValue(ink), GetBValue(ink)});
        markColour_ = RGB(tint.red, tint.green, tint.blue);
        if (markBrush_)
            DeleteObject(markBrush_);
        markBrush_ = CreateSolidBrush(markColour_);
    }
    marked_[box] = !reading.storedAsItReads;
    std::wstring &reason = markReasons_[box];
    reason = wideOf(reading.explanation);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(box);
    tool.uId = UINT_PTR(box);
    tool.lpszText = reason.data();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool));
    InvalidateRect(box, nullptr, TRUE);
    if (fileTexts_ && !showingTexts_) {
        modified_ = fieldTexts() != *fileTexts_;
        updateTitle();
    }
}

std::wstring EditorWindow::title() const
{
    std::wstring text(std::size_t(GetWindowTextLengthW(window_)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window_, text.data(), int(text.size()))));
    return text;
}

// "demo.zs1* — Vantorra Editor v1.0" once a file is loaded.
void EditorWindow::updateTitle()
{
    std::string text = form::windowParts().title;
    if (process_.loadedFile().isLoaded())
        text = savestate::printable(lastPart(process_.loadedFile().name())) + (modified_ ? "*" : "") +
               " \u2014 " + text;
    SetWindowTextW(window_, wideOf(text).c_str());
}

void EditorWindow::showFileTexts(const savestate::FieldTexts &texts)
{
    showFieldTexts(texts);
    fileTexts_ = fieldTexts();
    modified_ = false;
    updateTitle();
}

void EditorWindow::showFieldTexts(const savestate::FieldTexts &texts)
{
    showingTexts_ = true;
    for (std::size_t i = 0; i < savestate::fieldCount; ++i)
        SetWindowTextW(control(savestate::fields()[i].box), wideOf(texts[i]).c_str());
    showingTexts_ = false;
}

savestate::FieldTexts EditorWindow::fieldTexts() const
{
    savestate::FieldTexts texts;
    for (std::size_t i = 0; i < savestate::fieldCount; ++i) {
        const HWND box = control(savestate::fields()[i].box);
        std::wstring text(std::size_t(GetWindowTextLengthW(box)) + 1, L'\0');
        text.resize(std::size_t(GetWindowTextW(box, text.data(), int(text.size()))));
        texts[i] = utf8Of(text);
    }
    return texts;
}

savestate::FillGroups EditorWindow::chosenFillGroups() const
{
    savestate::FillGroups groups;
    for (const form::FillChoice &choice : form::fillChoices())
        if (SendMessageW(control(choice.checkBox), BM_GETCHECK, 0, 0) == BST_CHECKED)
            groups |= choice.group;
    return groups;
}

}  // namespace editor
