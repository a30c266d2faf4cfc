// The menu commands (Load, Save, Reload, Exit, About) and the other ways to
// open a file (a drop, the command line), handed to the conversation; the
// means it asks of the window; the live marks, the title and the watch of
// the loaded file.
#include "editorwindow.h"

#include "textdrop.h"

#include "savestate/windows/text.h"

using savestate::windows::utf8Of;
using savestate::windows::wideOf;

namespace editor {

namespace {

// "Description|pattern|" as the Open dialog takes it, then all files.
std::wstring openDialogFilter()
{
    std::wstring filter = wideOf(form::openFilter()) + L"All Files (*.*)|*.*|";
    for (wchar_t &character : filter)
        if (character == L'|')
            character = L'\0';
    return filter;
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
        conversation_.load();
    else if (name == "mnuFileSave")
        conversation_.save();
    else if (name == "mnuFileReload")
        conversation_.reload();
    else if (name == "mnuFileExit")
        SendMessageW(window_, WM_CLOSE, 0, 0);
    else if (name == "mnuFileAbout")
        conversation_.about();
}

void EditorWindow::openFile(const std::string &fileName)
{
    conversation_.open(fileName);
}

bool EditorWindow::ask(const std::string &question)
{
    return dialogs_->askYesNo(window_, wideOf(form::says::warningTitle), wideOf(question));
}

void EditorWindow::tell(const std::string &text)
{
    dialogs_->showWarning(window_, wideOf(form::says::warningTitle), wideOf(text));
}

void EditorWindow::inform(const std::string &title, const std::string &text)
{
    dialogs_->showInformation(window_, wideOf(title), wideOf(text));
}

std::string EditorWindow::chooseFile()
{
    const std::wstring loaded = wideOf(conversation_.loadedFile().name());
    const std::size_t separator = loaded.find_last_of(L"\\/");
    const std::wstring startFolder = separator == std::wstring::npos ? std::wstring() : loaded.substr(0, separator);
    return utf8Of(dialogs_->chooseFileToOpen(window_, startFolder, openDialogFilter()));
}

// The box a refused save names, on its page, with its text selected for
// typing over; the focus comes back to it when the window is active again.
void EditorWindow::focusBox(const std::string &box)
{
    const HWND found = control(box);
    if (!found)
        return;
    showPage(form::pageOf(box));
    focusToRestore_ = found;
    if (GetActiveWindow() == window_)
        SetFocus(found);
    SendMessageW(found, EM_SETSEL, 0, -1);
}

void EditorWindow::busy(bool working)
{
    if (working)
        cursorBeforeBusy_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    else
        SetCursor(cursorBeforeBusy_);
}

// The folder of the loaded file is watched: a write into the file, or a
// new file put in its place, wakes the window, which asks the core whether
// the file is still the version loaded. Where Windows cannot watch the
// folder, no notice comes, and a save still refuses a changed file.
void EditorWindow::watch(const std::string &fileName)
{
    const std::wstring name = wideOf(fileName);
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

// A drop hands over a DROPFILES block; its first name is opened. (Read by
// hand rather than through shell32, which would be loaded at every start.)
void EditorWindow::dropped(HGLOBAL drop)
{
    const std::wstring name = firstDroppedFile(drop);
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
    mark(box, !reading.storedAsItReads, wideOf(reading.explanation));
    if (!showingTexts_)
        markWhatASaveWouldWrite();
}

// A control's tint and the tooltip that says why.
void EditorWindow::mark(HWND control, bool marked, std::wstring reason)
{
    marked_[control] = marked;
    std::wstring &kept = markReasons_[control];
    kept = std::move(reason);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(control);
    tool.uId = UINT_PTR(control);
    tool.lpszText = kept.data();
    if (tooltip_)  // made once the window waits for input
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool));
    InvalidateRect(control, nullptr, TRUE);
}

std::wstring EditorWindow::title() const
{
    std::wstring text(std::size_t(GetWindowTextLengthW(window_)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window_, text.data(), int(text.size()))));
    return text;
}

// The title's mark while a save would change the file ("demo.zs1* —
// Vantorra Editor v1.0"), and the tint of each ticked fill it would write,
// with a tooltip that says so.
void EditorWindow::markWhatASaveWouldWrite()
{
    const savestate::LoadedFile &loaded = conversation_.loadedFile();
    std::string text = form::windowParts().title;
    if (loaded.isLoaded())
        text = savestate::printable(lastPart(loaded.name())) + (conversation_.wouldChange() ? "*" : "") + " \u2014 " +
               text;
    if (const std::wstring wanted = wideOf(text); wanted != title())  // each new title costs a redraw of the frame
        SetWindowTextW(window_, wanted.c_str());
    const savestate::FillGroups pending = conversation_.pendingFills();
    const std::wstring reason = wideOf(savestate::fillIn(form::says::fillPending, {savestate::printable(loaded.name())}));
    for (const form::FillChoice &choice : form::fillChoices()) {
        const HWND checkBox = control(choice.checkBox);
        const bool marked = pending.testFlag(choice.group);
        if (marked || marked_[checkBox])
            mark(checkBox, marked, marked ? reason : std::wstring());
    }
}

void EditorWindow::showFileTexts(const savestate::FieldTexts &texts)
{
    showFieldTexts(texts);
    markWhatASaveWouldWrite();
}

void EditorWindow::showFieldTexts(const savestate::FieldTexts &texts)
{
    for (int page = 0; page < form::pageCount; ++page)
        buildPage(page);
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
