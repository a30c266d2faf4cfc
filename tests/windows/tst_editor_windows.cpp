// vantorra-editor.exe's window, under Wine and on Windows: every control
// at its design place at the monitor's DPI, each page's focus order, the
// typing limits, the menu, and a load and a save giving what vantorra-cli
// shows and writes. Dialogs are answered by a stand-in that records them.
//
// With --pose PAGE FILE SECONDS it shows FILE on that page for a while
// instead, for a screenshot.
#include "cases/clicases.h"
#include "check.h"
#include "winfiles.h"

#include "demo/demostate.h"
#include "savestate/windows/text.h"
#include "win32/editorwindow.h"
#include "win32/textdrop.h"

#include <objbase.h>
#include <oleacc.h>
#include <ole2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

using namespace winfiles;
using savestate::windows::utf8Of;
using savestate::windows::wideOf;

namespace {

// One dialog the window asked for. kind is "open", "warning", "information" or "question"; text is
// the message, or the filter for "open". Titles are not kept.
struct Shown {
    std::string kind;
    std::wstring text;
};

// The window owns this object while the tests look at the Editor, so the results go through
// pointers into the Editor's members. All three must be set before the first dialog, as
// Editor::dialogs() does.
class RecordedDialogs : public editor::Dialogs {
public:
    std::vector<Shown> *shown;
    bool *answer;
    std::wstring *fileToOpen;

    std::wstring chooseFileToOpen(HWND, const std::wstring &, const std::wstring &filter) override
    {
        // The filter holds null characters between its parts; a wstring keeps them, so menuBar can
        // compare the whole of it.
        shown->push_back({"open", filter});
        return *fileToOpen;
    }
    void showWarning(HWND, const std::wstring &, const std::wstring &text) override { shown->push_back({"warning", text}); }
    void showInformation(HWND, const std::wstring &, const std::wstring &text) override
    {
        shown->push_back({"information", text});
    }
    bool askYesNo(HWND, const std::wstring &, const std::wstring &text) override
    {
        shown->push_back({"question", text});
        // Read through the pointer at the time of the question, so a test can change its answer
        // between two commands.
        return *answer;
    }
};

// An editor window with what a test needs to drive and read it. shown, answer and fileToOpen are
// declared before window on purpose: they exist when dialogs() takes their addresses and outlive
// the window that uses them. For the same reason an Editor must not be moved or copied.
struct Editor {
    std::vector<Shown> shown;
    bool answer = false;
    std::wstring fileToOpen;
    editor::EditorWindow window;

    // With systemDialogs, Windows' own message boxes, answered by keys.
    explicit Editor(bool systemDialogs = false)
        : window(systemDialogs ? std::make_unique<editor::SystemDialogs>() : dialogs())
    {
        // The order is that of a real start: the window is made, shown, given its first messages,
        // and only then told that its start is over.
        window.create();
        ShowWindow(window.handle(), SW_SHOWNORMAL);
        window.handlePending();
        window.finishStart();  // what run does once the window has waited for input
    }
    std::unique_ptr<editor::Dialogs> dialogs()
    {
        auto recorded = std::make_unique<RecordedDialogs>();
        recorded->shown = &shown;
        recorded->answer = &answer;
        recorded->fileToOpen = &fileToOpen;
        return recorded;
    }
    // GetWindowTextLengthW leaves out the closing null, so one more place is made for it. The
    // second resize cuts the string to the count really copied, because the length given first may
    // be too large.
    std::wstring text(const std::string &name) const
    {
        const HWND box = window.control(name);
        std::wstring content(std::size_t(GetWindowTextLengthW(box)) + 1, L'\0');
        content.resize(std::size_t(GetWindowTextW(box, content.data(), int(content.size()))));
        return content;
    }
    // The pending messages are handled before returning, so a test can read the title or the marks
    // right after the call.
    void setText(const std::string &name, const std::wstring &content)
    {
        SetWindowTextW(window.control(name), content.c_str());
        window.handlePending();
    }
    // Keeps handling messages for at least 200 ms (20 rounds of 10 ms). Keys from SendInput and
    // repaints arrive some time after they are asked for, so a single handlePending could come too
    // early.
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            window.handlePending();
            Sleep(10);
        }
    }
};

// What the design gives, by its own arithmetic: the twips of the client
// area at dpi, to the nearest pixel.
int expectedPixels(int twips, UINT dpi) { return int(std::lround(twips * double(dpi) / 1440.0)); }

// A control's place in the client area, in twips: the pane's place, then
// its frame's, then its own.
form::Rect designedPlace(const form::Control &control, int page)
{
    // The sum goes one frame deep: a control at 120 in a frame at 240 in a pane at 300 comes out
    // at 660. A control whose container names no frame of the page gets the pane's place alone.
    form::Rect place = control.twips;
    place.left += form::windowParts().pane.left;
    place.top += form::windowParts().pane.top;
    for (const form::Control &frame : form::pageControls(page)) {
        if (frame.name == control.container) {
            place.left += frame.twips.left;
            place.top += frame.twips.top;
        }
    }
    return place;
}

RECT placeInClient(HWND control, HWND window)
{
    RECT place;
    GetWindowRect(control, &place);
    // GetWindowRect gives screen coordinates, and a null source window means the screen. The RECT
    // is passed as two points, its top left and bottom right corners.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&place), 2);
    return place;
}

void checkPlace(const std::string &test, const RECT &place, const form::Rect &twips, UINT dpi)
{
    // The right and bottom edges are rounded from the sum, not put together from rounded parts. At
    // 144 DPI, left 5 and width 5 twips give a right edge of 1 pixel, where rounding each part
    // first would give 1 + 1 = 2.
    const int expected[4] = {expectedPixels(twips.left, dpi), expectedPixels(twips.top, dpi),
                             expectedPixels(twips.left + twips.width, dpi), expectedPixels(twips.top + twips.height, dpi)};
    const int actual[4] = {place.left, place.top, place.right, place.bottom};
    bool close = true;
    // Each edge may be off by one pixel, which leaves room for a different way of rounding but not
    // for a wrong place.
    for (int edge = 0; edge < 4; ++edge)
        close = close && std::abs(actual[edge] - expected[edge]) <= 1;
    std::ostringstream what;
    what << "at (" << actual[0] << "," << actual[1] << ")-(" << actual[2] << "," << actual[3] << "), designed (" << expected[0]
         << "," << expected[1] << ")-(" << expected[2] << "," << expected[3] << ")";
    check::that(test, close, what.str());
}

// With movedTo, the window is first told it moved to a monitor of that DPI.
void placesAtDesign(UINT expectedDpi, UINT movedTo = 0)
{
    Editor editor;
    editor::EditorWindow &window = editor.window;
    if (movedTo) {
        RECT suggested;
        GetWindowRect(window.handle(), &suggested);
        // WM_DPICHANGED carries the DPI twice in its first parameter, and in the second the place
        // Windows suggests. Here the suggestion is the present rectangle, still of the old size,
        // so the client area checked below must come from the window's own handling. SendMessageW
        // returns only when that is done.
        SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(movedTo, movedTo), LPARAM(&suggested));
        expectedDpi = movedTo;
    }
    const std::string at = " at " + std::to_string(expectedDpi) + " DPI" + (movedTo ? " after a move" : "");
    check::equal("window's DPI", window.dpi(), expectedDpi);
    const form::WindowParts &parts = form::windowParts();
    RECT client;
    GetClientRect(window.handle(), &client);
    check::that("client area" + at,
                std::abs(client.right - expectedPixels(parts.clientArea.width, expectedDpi)) <= 1 &&
                    std::abs(client.bottom - expectedPixels(parts.clientArea.height, expectedDpi)) <= 1,
                std::to_string(client.right) + "x" + std::to_string(client.bottom));
    checkPlace("tbsOptions" + at, placeInClient(window.tabControl(), window.handle()), parts.tabStrip, expectedDpi);
    for (int page = 0; page < form::pageCount; ++page) {
        // The page is shown before its pane is measured, since the check that the pane is visible
        // holds only for the current page.
        window.showPage(page);
        const form::Page &shown = form::pages()[std::size_t(page)];
        checkPlace(shown.paneName + at, placeInClient(window.control(shown.paneName), window.handle()), parts.pane,
                   expectedDpi);
        check::that(shown.paneName + " shown alone", IsWindowVisible(window.control(shown.paneName)), "hidden");
        for (const form::Control &control : form::pageControls(page))
            // Labels and frames are drawn by the pane: their place is
            // where it draws them.
            checkPlace(control.name + at, window.placeOf(control.name), designedPlace(control, page), expectedDpi);
    }
    // Every caption on its lines, inside its control, in the face the
    // control draws with: a label's lines within it, a check box's or a
    // frame's one line beside its box or inside its border.
    const HDC dc = GetDC(window.handle());
    for (int page = 0; page < form::pageCount; ++page) {
        for (const form::Control &control : form::pageControls(page)) {
            if (control.caption.empty())
                continue;
            const RECT place = window.placeOf(control.name);
            const RECT inside{0, 0, place.right - place.left, place.bottom - place.top};
            // A check box is a window of its own and is asked for its font. The other captions are
            // drawn by the pane, so they are measured in the pane's font.
            const bool made = control.kind == form::ControlKind::CheckBox;
            const HGDIOBJ before = SelectObject(
                dc, made ? HFONT(SendMessageW(window.control(control.name), WM_GETFONT, 0, 0)) : window.paneFont());
            const std::wstring caption = wideOf(control.caption);
            RECT needs{0, 0, inside.right, 0};
            bool fits = true;
            if (control.kind == form::ControlKind::Label) {
                // DT_CALCRECT draws nothing and only works out the size. With DT_WORDBREAK the
                // text wraps at the width given, and needs.right grows past it only for a word too
                // long for a line, so both comparisons are needed.
                DrawTextW(dc, caption.c_str(), -1, &needs, DT_CALCRECT | DT_WORDBREAK);
                fits = needs.right <= inside.right && needs.bottom <= inside.bottom;
            } else {
                DrawTextW(dc, caption.c_str(), -1, &needs, DT_CALCRECT | DT_SINGLELINE);
                // Pixels at 96 DPI kept free for the tick box or the frame's border, then scaled:
                // at 144 DPI the 19 become 29 and the 16 become 24.
                const int room = control.kind == form::ControlKind::CheckBox ? 19 : 16;
                fits = needs.right <= inside.right - MulDiv(room, int(expectedDpi), 96);
            }
            // The font belongs to the control or the pane, so the DC gets its earlier one back
            // before it is used again or released.
            SelectObject(dc, before);
            check::that(control.name + " caption fits" + at, fits,
                        std::to_string(needs.right) + "x" + std::to_string(needs.bottom) + " in " +
                            std::to_string(inside.right) + "x" + std::to_string(inside.bottom));
        }
    }
    ReleaseDC(window.handle(), dc);
    std::printf("panes drawn with %s at %u DPI\n", utf8Of(window.paneFace()).c_str(), expectedDpi);
}

// GetNextDlgTabItem works out where Tab would go without moving the focus, so this covers the
// order alone. keysThroughTheLoop sends real keys.
void focusOrder()
{
    Editor editor;
    editor::EditorWindow &window = editor.window;
    for (int page = 0; page < form::pageCount; ++page) {
        window.showPage(page);
        const std::string test = "focus order of " + form::pages()[std::size_t(page)].tabCaption;
        HWND item = window.tabControl();
        std::string order, expected;
        // Each step starts from the control just reached, and the names are collected and compared
        // as one string, so a failure shows the whole order and not just the first difference.
        for (const std::string &name : form::pageFocusOrder(page)) {
            item = GetNextDlgTabItem(window.handle(), item, FALSE);
            order += window.nameOf(item) + " ";
            expected += name + " ";
        }
        check::equal(test, order, expected);
        // One more step from the last control must reach the tab strip again, which closes the
        // circle.
        check::equal(test + ", back to the tabs", window.nameOf(GetNextDlgTabItem(window.handle(), item, FALSE)),
                     std::string("tbsOptions"));
    }
    // Ctrl+Tab and Ctrl+Shift+Tab go round the pages.
    window.showPage(2);
    // The last page is current, so going forward must wrap from 2 to 0, and the next check goes
    // back from 0 to 2. pageKey stands left of && because currentPage is to be read after the
    // move.
    check::that("Ctrl+Tab", window.pageKey(VK_TAB, true, false) && window.currentPage() == 0, "not on General");
    check::that("Ctrl+Shift+Tab", window.pageKey(VK_TAB, true, true) && window.currentPage() == 2, "not on Dog");
    check::that("Tab alone", !window.pageKey(VK_TAB, false, false), "taken");
    check::that("hidden pane", !IsWindowVisible(window.control("picOptions(0)")), "General still shown");
}

// All keys go down in the order given and come up in reverse, so the first ones are held while the
// last is pressed: Ctrl, Shift, Tab down, then Tab, Shift, Ctrl up. They go to whichever window
// has the keyboard, so callers bring theirs to the front first.
void press(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    // The iterator is stepped back before it is read, because end() itself points at no key.
    for (auto key = keys.end(); key != keys.begin();) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *--key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    // One call for all events, so that no other keyboard input can come between them.
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Keys as a person presses them, through the window's message loop: Tab
// moves along the focus order, Ctrl+Tab and Ctrl+Shift+Tab change pages,
// Ctrl+O asks for a file.
void keysThroughTheLoop()
{
    Editor editor;
    editor::EditorWindow &window = editor.window;
    // Without the foreground and the focus, the keys sent below would reach some other window.
    SetForegroundWindow(window.handle());
    SetFocus(window.tabControl());
    const auto settle = [&] {
        for (int round = 0; round < 20; ++round) {
            window.handlePending();
            Sleep(10);
        }
    };
    settle();
    press({VK_TAB});
    settle();
    check::equal("Tab from the tabs", window.nameOf(GetFocus()), form::pageFocusOrder(0).front());
    press({VK_CONTROL, VK_TAB});
    settle();
    check::equal("Ctrl+Tab", window.currentPage(), 1);
    // Ctrl+Tab has left page 1 current, so two steps back go to page 0 and then round to page 2.
    press({VK_CONTROL, VK_SHIFT, VK_TAB});
    press({VK_CONTROL, VK_SHIFT, VK_TAB});
    settle();
    check::equal("Ctrl+Shift+Tab twice", window.currentPage(), 2);
    // The virtual key code of a letter is its capital in ASCII, so 'O' is the O key with or
    // without Shift.
    press({VK_CONTROL, 'O'});
    settle();
    check::that("Ctrl+O", !editor.shown.empty() && editor.shown.back().kind == "open", "no Open dialog");
}

void typingKeepsWhatFits()
{
    Editor editor;
    // Asks the real edit control for its limit, so this fails if the design's number never reached
    // the control.
    for (int page = 0; page < form::pageCount; ++page)
        for (const form::Control &control : form::pageControls(page))
            if (control.kind == form::ControlKind::TextBox)
                check::equal(control.name + " typing limit",
                             SendMessageW(editor.window.control(control.name), EM_GETLIMITTEXT, 0, 0),
                             LRESULT(control.typingLimit));
    editor.window.showPage(2);
    const HWND level = editor.window.control("txtLevel(1)");
    SetFocus(level);
    // WM_CHAR goes straight to the box, whose own limit decides: of "1234" the first two
    // characters stay.
    for (const wchar_t key : std::wstring(L"1234"))
        SendMessageW(level, WM_CHAR, key, 0);
    check::equal("typing keeps what fits", utf8Of(editor.text("txtLevel(1)")), std::string("12"));

    // A paste into the middle keeps what fits of it, and what was there.
    const HWND attack = editor.window.control("txtAttack(1)");
    editor.setText("txtAttack(1)", L"1");
    if (OpenClipboard(editor.window.handle())) {
        EmptyClipboard();
        const wchar_t pasted[] = L"98765";
        // The clipboard takes movable memory only. sizeof counts the closing null that
        // CF_UNICODETEXT needs: 6 characters, 12 bytes.
        const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
        std::memcpy(GlobalLock(memory), pasted, sizeof pasted);
        GlobalUnlock(memory);
        // Once the clipboard has accepted the memory it belongs to the system, so it is not freed
        // here.
        SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
        // Puts the caret before the "1". The box holds three characters, so two of "98765" fit in
        // front of it and the result is "981".
        SendMessageW(attack, EM_SETSEL, 0, 0);
        SendMessageW(attack, WM_PASTE, 0, 0);
        check::equal("paste keeps what fits", utf8Of(editor.text("txtAttack(1)")), std::string("981"));
    } else {
        check::fail("paste keeps what fits", "the clipboard could not be opened");
    }
    // A file's texts are shown whole, whatever their length.
    editor.setText("txtLevel(1)", L"41.5");
    check::equal("shown texts are not cut", utf8Of(editor.text("txtLevel(1)")), std::string("41.5"));
}

void menuBar()
{
    Editor editor;
    const HMENU bar = GetMenu(editor.window.handle());
    // Items are read by position because a separator has no text. It gives an empty caption, which
    // is the "||" before Exit in the expected menu.
    auto caption = [](HMENU menu, int place) {
        wchar_t text[64] = L"";
        GetMenuStringW(menu, UINT(place), text, 64, MF_BYPOSITION);
        return utf8Of(text);
    };
    check::equal("menu bar", caption(bar, 0) + "|" + caption(bar, 1), std::string("&File|&About"));
    const HMENU file = GetSubMenu(bar, 0);
    std::string items;
    for (int place = 0; place < GetMenuItemCount(file); ++place)
        items += caption(file, place) + "|";
    check::equal("File menu", items, std::string("&Load\tCtrl+O|&Save\tCtrl+S|&Reload\tCtrl+R||&Exit|"));
    editor.window.command("mnuFileAbout");
    check::that("About", !editor.shown.empty() && editor.shown.back().kind == "information" &&
                             editor.shown.back().text.starts_with(wideOf(form::aboutLines()[0])),
                "no About box");
    // The filter is compared with its null characters, so its length is given: 24 + 1, 5 + 1, 15 +
    // 1 and 3 + 1 make 51. Without the number the wstring would end at the first null.
    editor.window.command("mnuFileLoad");
    check::that("Open dialog's filter", editor.shown.back().kind == "open" &&
                    editor.shown.back().text == std::wstring(L"Zsnes Savestates (*.zs*)\0*.zs*\0All Files (*.*)\0*.*\0", 51),
                "filter differs");
}

// Each line of show is cut at its first tab, so "txtGold", a tab and "5" are stored as 5 under
// txtGold. A line with no tab would be stored whole under itself, as npos + 1 is 0.
std::map<std::string, std::string> shownByCli(const std::wstring &file)
{
    const Run shown = run(programFolder() + L"\\..\\cli\\vantorra-cli.exe", {"show", utf8Of(file)});
    std::map<std::string, std::string> texts;
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);)
        texts[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
    return texts;
}

// The same edits go into two copies of the demo state, one through the window and one through
// vantorra-cli set, and the two files must come out equal to the byte. The later steps build on
// the state the earlier ones leave, so their order matters.
void loadAndSave()
{
    const TemporaryFolder folder;
    const std::wstring mine = folder.file(L"demo.zs1"), cli = folder.file(L"cli.zs1");
    writeAll(mine, makeDemoState());
    writeAll(cli, makeDemoState());
    Editor editor;
    editor.window.openFile(utf8Of(mine));
    check::equal("load: no dialog", editor.shown.size(), std::size_t(0));
    const std::map<std::string, std::string> shown = shownByCli(mine);
    // The count is checked first, because the loop below would pass without comparing anything if
    // show had printed nothing.
    check::equal("cli shows every box", shown.size(), savestate::fieldCount);
    for (const auto &[box, text] : shown)
        check::equal("load shows " + box, utf8Of(editor.text(box)), text);
    check::equal("title after a load", utf8Of(editor.window.title()), std::string("demo.zs1 \u2014 Vantorra Editor v1.0"));

    // A refused box: its page and label, and the file untouched.
    editor.setText("txtLevel(1)", L"256");
    // 256 is one more than the box takes. The mark must appear from the edit alone, before any
    // save is tried.
    check::that("refused box is marked", editor.window.isMarked("txtLevel(1)"), "no mark");
    check::that("mark's reason", !editor.window.markReason("txtLevel(1)").empty(), "no tooltip");
    check::equal("title marks an edit", utf8Of(editor.window.title()), std::string("demo.zs1* \u2014 Vantorra Editor v1.0"));
    editor.window.command("mnuFileSave");
    check::that("refused save", !editor.shown.empty() && editor.shown.back().kind == "warning" &&
                    editor.shown.back().text == L"The savestate could not be saved.\n\nDog: Level: 256 is not between 0 and 255",
                editor.shown.empty() ? "no warning" : utf8Of(editor.shown.back().text));
    check::that("refused save writes nothing", readAll(mine) == makeDemoState(), "file changed");

    // The save of vantorra-cli's case writes what vantorra-cli set writes.
    std::vector<std::string> arguments;
    // One pass serves both sides: every argument goes to the command line, and those like
    // txtGold=5 are also put into the box of that name. Fills are not typed here; they are ticked
    // below.
    for (const char *argument : cases::cliSetArguments) {
        const std::string_view given = argument;
        arguments.push_back(given == "FILE" ? utf8Of(cli) : argument);
        if (const std::size_t equals = given.find('='); equals != std::string_view::npos && given.starts_with("txt"))
            editor.setText(std::string(given.substr(0, equals)), wideOf(std::string(given.substr(equals + 1))));
    }
    check::equal("vantorra-cli set", run(programFolder() + L"\\..\\cli\\vantorra-cli.exe", arguments).exitCode, 0ul);
    // These two ticks must stand for the fills that cliSetArguments asks for, or the files will
    // differ. BM_SETCHECK sets the tick without the click notification that BM_CLICK gives.
    SendMessageW(editor.window.control("chkWeap"), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(editor.window.control("chkSp"), BM_SETCHECK, BST_CHECKED, 0);
    // The warning from the refused save is still in the list and would be counted below.
    editor.shown.clear();
    editor.window.command("mnuFileSave");
    check::equal("save: no dialog", editor.shown.size(), std::size_t(0));
    check::that("save writes what vantorra-cli set writes", readAll(mine) == readAll(cli), "bytes differ");
    check::that("save keeps FILE.bak", readAll(mine + L".bak") == makeDemoState(), "FILE.bak differs");
    // show reads the saved file again, so the boxes must hold what was stored, not merely what was
    // typed.
    for (const auto &[box, text] : shownByCli(mine))
        check::equal("after the save " + box, utf8Of(editor.text(box)), text);
    check::equal("title after a save", utf8Of(editor.window.title()), std::string("demo.zs1 \u2014 Vantorra Editor v1.0"));

    // Another program writes the file: Save asks, No being the answer, and
    // writes nothing.
    Sleep(20);
    // The file goes back to the demo state behind the editor's back. answer is still false, so the
    // question gets No, and the bytes written here must be found again afterwards.
    writeAll(mine, makeDemoState());
    editor.setText("txtGold", L"5");
    editor.window.command("mnuFileSave");
    check::that("save asks about a changed file", !editor.shown.empty() && editor.shown.back().kind == "question" &&
                    editor.shown.back().text.starts_with(mine + L" has changed on disk since it was loaded"),
                editor.shown.empty() ? "no question" : utf8Of(editor.shown.back().text));
    check::that("No writes nothing", readAll(mine) == makeDemoState(), "file changed");

    // Opening another file asks before the edit goes.
    editor.answer = true;
    // The edit of txtGold was not saved, so two dialogs are due: the question about discarding it,
    // then the warning about the missing file. That is why the question is looked for one place
    // before the last.
    editor.window.openFile(utf8Of(folder.file(L"nowhere.zs1")));
    check::that("a drop asks before discarding edits",
                editor.shown.size() >= 2 && editor.shown[editor.shown.size() - 2].kind == "question" &&
                    editor.shown[editor.shown.size() - 2].text == L"Discard your changes to " + mine + L"?",
                "not asked");
    check::that("a missing file", !editor.shown.empty() && editor.shown.back().text.starts_with(L"The savestate could not be loaded.\n\n"),
                "no warning");
}

// Presses keys into the first message box this process shows, from a
// thread of its own while the window's thread waits in the box.
class MessageBoxAnswer {
public:
    // Build it before the call that opens the box, because that call does not return until the box
    // is answered. The thread starts in the body, when keys_ and the other members are ready for
    // it.
    explicit MessageBoxAnswer(std::vector<WORD> keys) : keys_(std::move(keys))
    {
        thread_ = CreateThread(nullptr, 0, &MessageBoxAnswer::answer, this, 0, nullptr);
    }
    // Waiting here keeps the object alive as long as the thread uses it. If no box turns up the
    // wait still ends, after 1000 rounds of 20 ms, some 20 seconds.
    ~MessageBoxAnswer()
    {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    // True once the keys have been sent to a box; it does not say what the box made of them.
    bool answered() const { return answered_; }

private:
    static DWORD WINAPI answer(void *self)
    {
        auto *answer = static_cast<MessageBoxAnswer *>(self);
        for (int round = 0; round < 1000 && !answer->answered_; ++round) {
            Sleep(20);
            // #32770 is the window class of Windows dialogs, message boxes among them.
            const HWND box = FindWindowW(L"#32770", nullptr);
            DWORD process = 0;
            // FindWindowW looks at the windows of all programs, so the box must also belong to
            // this process. The comma lets GetWindowThreadProcessId fill in process before it is
            // compared.
            if (!box || !IsWindowVisible(box) || (GetWindowThreadProcessId(box, &process), process) != GetCurrentProcessId())
                continue;
            SetForegroundWindow(box);
            // Gives the box time to come to the front, since the keys go to whichever window is
            // there.
            Sleep(200);
            for (const WORD key : answer->keys_)
                press({key});
            answer->answered_ = true;
        }
        return 0;
    }

    std::vector<WORD> keys_;
    HANDLE thread_ = nullptr;
    bool answered_ = false;
};

// The focus starts on the tab strip, comes back to the control that had it
// after a message box, and goes to the box a refused save names: real
// message boxes, answered with Enter.
void focusComesBack()
{
    const TemporaryFolder folder;
    const std::wstring mine = folder.file(L"demo.zs1");
    writeAll(mine, makeDemoState());
    // These are the system's own message boxes, so shown stays empty and each box has to be
    // answered by keys.
    Editor editor(true);
    editor::EditorWindow &window = editor.window;
    SetForegroundWindow(window.handle());
    editor.settle();
    check::equal("focus at start-up", window.nameOf(GetFocus()), std::string("tbsOptions"));

    window.openFile(utf8Of(mine));
    SetFocus(window.control("txtPetals"));
    {
        // The braces matter: at their end the destructor waits for the thread, so the keys are out
        // before the focus is looked at.
        const MessageBoxAnswer enter({VK_RETURN});
        window.command("mnuFileAbout");
    }
    editor.settle();
    check::equal("focus after About", window.nameOf(GetFocus()), std::string("txtPetals"));

    window.showPage(2);
    editor.setText("txtLevel(1)", L"-1");
    // The focus is moved away from the box first; finding it there after the refusal shows that
    // the window put it there.
    SetFocus(window.tabControl());
    {
        const MessageBoxAnswer enter({VK_RETURN});
        window.command("mnuFileSave");
        check::that("the refusal was answered", enter.answered(), "no message box seen");
    }
    editor.settle();
    check::equal("focus after a refused save", window.nameOf(GetFocus()), std::string("txtLevel(1)"));
    // The box still holds the refused "-1". The result can be "22" only if that text was selected
    // when the focus arrived, so that the first digit replaced it.
    press({'2'});
    press({'2'});
    editor.settle();
    check::equal("typing after a refused save", utf8Of(editor.text("txtLevel(1)")), std::string("22"));
}

// No edit is thrown away unasked, and the title's mark and the check boxes'
// tint follow what a save would write.
void editsAreKeptUntilDiscarded()
{
    const TemporaryFolder folder;
    const std::wstring mine = folder.file(L"demo.zs1");
    writeAll(mine, makeDemoState());
    Editor editor;
    editor::EditorWindow &window = editor.window;
    window.openFile(utf8Of(mine));
    // Kept so that the last Reload can be compared with what the file gave at first.
    const std::wstring petals = editor.text("txtPetals");
    editor.setText("txtPetals", L"555");
    check::equal("title marks an edit", utf8Of(window.title()), std::string("demo.zs1* \u2014 Vantorra Editor v1.0"));
    // answer is false by default, so this first Reload is refused and the edit must still be
    // there.
    window.command("mnuFileReload");
    check::that("Reload asks", !editor.shown.empty() && editor.shown.back().kind == "question" &&
                                   editor.shown.back().text == L"Discard your changes to " + mine + L"?",
                editor.shown.empty() ? "nothing asked" : utf8Of(editor.shown.back().text));
    check::equal("No keeps the edit", utf8Of(editor.text("txtPetals")), std::string("555"));
    editor.answer = true;
    window.command("mnuFileReload");
    check::equal("Yes shows the file", utf8Of(editor.text("txtPetals")), utf8Of(petals));
    check::equal("title after Reload", utf8Of(window.title()), std::string("demo.zs1 \u2014 Vantorra Editor v1.0"));

    // BM_CLICK acts as a real click and notifies the window, so the title and the tint can follow
    // it.
    SendMessageW(window.control("chkFormulas"), BM_CLICK, 0, 0);
    editor.settle();
    check::equal("a ticked fill marks the title", utf8Of(window.title()), std::string("demo.zs1* \u2014 Vantorra Editor v1.0"));
    check::that("a ticked fill is tinted", window.isMarked("chkFormulas"), "no tint");
    check::equal("its tooltip", utf8Of(window.markReason("chkFormulas")), "Save will write this into " + utf8Of(mine) + ".");
}

// A savestate deleted while it is open is saved again, from the version
// loaded, when the user agrees.
void deletedFileIsSavedAgain()
{
    const TemporaryFolder folder;
    const std::wstring mine = folder.file(L"gone.zs1");
    writeAll(mine, makeDemoState());
    Editor editor;
    editor.window.openFile(utf8Of(mine));
    // The file goes after the load, so a save can only draw on what the editor still holds.
    DeleteFileW(mine.c_str());
    editor.setText("txtGold", L"5");
    editor.answer = true;
    editor.window.command("mnuFileSave");
    // Searches for the question instead of taking the last entry, because a successful save adds a
    // message after it.
    const auto asked = std::ranges::find(editor.shown, std::string("question"), &Shown::kind);
    check::that("asks to write it again",
                asked != editor.shown.end() && asked->text.starts_with(mine + L" was deleted or moved by another program.") &&
                    asked->text.ends_with(L"Write it again, from the version loaded, with the values shown here?"),
                asked == editor.shown.end() ? "nothing asked" : utf8Of(asked->text));
    check::that("tells it was written again",
                !editor.shown.empty() && editor.shown.back().text == mine + L" was written again, from the version "
                                                                           L"loaded, with the values shown here.",
                editor.shown.empty() ? "nothing told" : utf8Of(editor.shown.back().text));
    const std::map<std::string, std::string> shown = shownByCli(mine);
    // count comes first because at throws for a missing key, which would end the whole program
    // instead of failing one check.
    check::equal("written again with the boxes", shown.count("txtGold") ? shown.at("txtGold") : "", std::string("5"));
    check::equal("the rest as loaded", readAll(mine).size(), makeDemoState().size());
}

// A text dropped at the end of a box arrives as typed text does: what fits
// of it; the box takes drops through OLE.
void textDropsOntoABox()
{
    Editor editor;
    editor.window.showPage(1);
    editor.settle();
    const HWND hp = editor.window.control("txtHPL(0)");
    RECT area;
    GetClientRect(hp, &area);
    // Three pixels from the right edge and halfway down: behind the short texts used here, so the
    // drop lands at their end.
    const POINT end{area.right - 3, area.bottom / 2};
    // The box holds three characters. "1" has room for two of "4567" and becomes "145"; "123" is
    // full and stays as it is.
    for (const auto &[before, after] : {std::pair<std::wstring, std::string>{L"1", "145"}, {L"123", "123"}}) {
        editor.setText("txtHPL(0)", before);
        const bool taken = editor::insertDroppedText(hp, end, L"4567");
        check::equal("a text dropped onto \"" + utf8Of(before) + "\"", utf8Of(editor.text("txtHPL(0)")), after);
        // insertDroppedText must report true exactly when the text has changed, so false is
        // expected for the full box.
        check::equal("taken onto \"" + utf8Of(before) + "\"", taken, after != utf8Of(before));
    }
    // OLE marks a window it has a drop target for with this property.
    check::that("the box takes drops", GetPropW(hp, L"OleDropTargetInterface") != nullptr, "no drop target");
}

// A folder in the way of FILE.bak is named as the cause of a backup not
// kept, not the system's "permission denied", and so is the hidden file
// that keeps the old version instead.
void folderInTheWayOfTheBackup()
{
    const TemporaryFolder folder;
    const std::wstring mine = folder.file(L"bd.zs1");
    writeAll(mine, makeDemoState());
    // A folder by the backup's name means that no file can be put there.
    CreateDirectoryW((mine + L".bak").c_str(), nullptr);
    Editor editor;
    editor.window.openFile(utf8Of(mine));
    editor.setText("txtGold", L"5");
    editor.window.command("mnuFileSave");
    const std::string told = editor.shown.empty() ? std::string() : utf8Of(editor.shown.back().text);
    check::that("a folder in the way of the backup",
                told.find("bd.zs1.bak (a folder of that name is in the way), so it is kept beside it as .vantorra-") !=
                    std::string::npos,
                told);
    const std::string::size_type at = told.find(".vantorra-");
    // Takes the hidden file's name out of the message, up to the first character that is no small
    // letter, digit or hyphen: ".vantorra-ab12, so" gives ".vantorra-ab12". The search starts at +
    // 1 because the leading dot is not in that set either.
    const std::string kept =
        at == std::string::npos
            ? std::string()
            : told.substr(at, told.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", at + 1) - at);
    // Both sides get a space at each end, so only a whole name matches and not a part of a longer
    // one.
    check::that("the old version is where the message says",
                !kept.empty() && (L" " + folder.names() + L" ").find(L" " + wideOf(kept) + L" ") != std::wstring::npos,
                told + " / " + utf8Of(folder.names()));
    RemoveDirectoryW((mine + L".bak").c_str());
}

// Every box's accessible name, as a screen reader asks for it.
void boxesHaveAccessibleNames()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Editor editor;
    int named = 0, boxes = 0;
    std::string wineGave;
    for (int page = 0; page < form::pageCount; ++page)
        for (const form::Control &control : form::pageControls(page)) {
            if (control.kind != form::ControlKind::TextBox)
                continue;
            ++boxes;
            IAccessible *accessible = nullptr;
            std::string name;
            if (SUCCEEDED(AccessibleObjectFromWindow(editor.window.control(control.name), DWORD(OBJID_CLIENT),
                                                     IID_IAccessible, reinterpret_cast<void **>(&accessible)))) {
                // CHILDID_SELF asks for the name of the box itself and not of an element inside
                // it.
                VARIANT self;
                VariantInit(&self);
                self.vt = VT_I4;
                self.lVal = CHILDID_SELF;
                BSTR text = nullptr;
                // The test is for S_OK itself, because S_FALSE also counts as success and means
                // there is no name. The caller owns the string and must free it.
                if (accessible->get_accName(self, &text) == S_OK && text) {
                    name = utf8Of(text);
                    SysFreeString(text);
                }
                accessible->Release();
            }
            if (name == form::accessibleName(control.name))
                ++named;
            else
                wineGave += control.name + "=\"" + name + "\" ";
        }
    // The skip needs both Wine and not one right name. If a single name comes out right, even
    // under Wine, all of them must.
    if (check::underWine() && named == 0)
        check::skip("accessible names", "Wine keeps no annotated names and gives: " + wineGave);
    else
        check::equal("accessible names", named, boxes, wineGave);
    // Only a successful CoInitializeEx may be paired with CoUninitialize.
    if (SUCCEEDED(com))
        CoUninitialize();
}

// The client area as the screen shows it, a pixel a value.
std::vector<DWORD> shownPixels(HWND window)
{
    RECT area;
    GetClientRect(window, &area);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // A null window gives the DC of the whole screen. The copy therefore holds whatever covers the
    // client area too, so the window must be in front.
    const HDC screen = GetDC(nullptr);
    const HDC copy = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
    const HGDIOBJ before = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, area.right, area.bottom, screen, origin.x, origin.y, SRCCOPY);
    // GetDIBits needs a bitmap that is selected into no DC, so the old one goes back first.
    SelectObject(copy, before);
    BITMAPINFO format{};
    // The negative height asks for the top row first, and 32 bits a pixel fill one DWORD each,
    // with no padding at the end of a row.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), area.right, -area.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(std::size_t(area.right) * std::size_t(area.bottom));
    GetDIBits(copy, bitmap, 0, UINT(area.bottom), pixels.data(), &format, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The client area of a new window that showed the pages in that order,
// the last one last, at one place on the screen.
std::vector<DWORD> pageAfterShowing(const std::wstring &file, std::initializer_list<int> pages)
{
    Editor editor;
    editor::EditorWindow &window = editor.window;
    // The same place each time, so two pictures can be compared pixel by pixel. SWP_NOSIZE makes
    // the two zeros for the size count for nothing.
    SetWindowPos(window.handle(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    window.openFile(utf8Of(file));
    SetForegroundWindow(window.handle());
    for (const int page : pages) {
        window.showPage(page);
        // Each page gets time to be drawn before the next one replaces it; otherwise nothing could
        // be left behind to be found.
        editor.settle();
    }
    // The focus ends in the same place whatever pages were shown, so a focus mark or a blinking
    // caret makes no difference between pictures.
    SetFocus(window.tabControl());
    editor.settle();
    return shownPixels(window.handle());
}

// After the other pages have been shown, each page looks as it does in a
// window that showed it first: nothing of another page is left on it.
void pagesLeaveNothingBehind()
{
    const TemporaryFolder folder;
    const std::wstring mine = folder.file(L"demo.zs1");
    writeAll(mine, makeDemoState());
    for (const int page : {0, 1, 2}) {
        const std::vector<DWORD> fresh = pageAfterShowing(mine, {page});
        // The other two pages come first and the page itself last: for page 1 the order is 2, 0,
        // 1.
        const std::vector<DWORD> visited = pageAfterShowing(mine, {(page + 1) % 3, (page + 2) % 3, page});
        std::size_t differ = 0;
        // The shorter picture sets the end, so neither is read past its last pixel. Each unequal
        // pair adds 1.
        for (std::size_t pixel = 0; pixel < visited.size() && pixel < fresh.size(); ++pixel)
            differ += visited[pixel] != fresh[pixel];
        check::equal("page " + std::to_string(page) + " after the others: pixels unlike a fresh window", differ,
                     std::size_t(0));
    }
}

int pose(int page, const std::string &file, int seconds)
{
    Editor editor;
    editor.window.openFile(file);
    // Every page visited first, as a person looks around.
    for (int visited = 0; visited < form::pageCount; ++visited) {
        editor.window.showPage(visited);
        editor.settle();
    }
    editor.window.showPage(page);
    SetFocus(editor.window.tabControl());
    RECT place;
    GetWindowRect(editor.window.handle(), &place);
    // Prints width x height + left + top, all in pixels, for whoever takes the picture. The flush
    // sends it at once, as output into a pipe would otherwise wait until the program ends.
    std::printf("%ldx%ld+%ld+%ld\n", place.right - place.left, place.bottom - place.top, place.left, place.top);
    std::fflush(stdout);
    const DWORD until = GetTickCount() + DWORD(seconds) * 1000;
    // Messages are handled all the while, so the window keeps painting. It ends when the time is
    // up or handlePending returns false.
    while (GetTickCount() < until && editor.window.handlePending())
        Sleep(20);
    return 0;
}

}  // namespace

// count includes the program's name, so --pose with its three values makes 5 and --dpi with its
// number makes 3. With other arguments the tests run for 96 DPI.
int wmain(int count, wchar_t **arguments)
{
    if (count == 5 && std::wstring(arguments[1]) == L"--pose")
        return pose(std::stoi(arguments[2]), utf8Of(arguments[3]), std::stoi(arguments[4]));
    // The number is what the tests expect, not a setting: the monitor must already have that DPI.
    const UINT dpi = count == 3 && std::wstring(arguments[1]) == L"--dpi" ? UINT(std::stoi(arguments[2])) : 96;
    placesAtDesign(dpi);
    // At another DPI only the places are checked. The tests of behaviour run once, at 96, along
    // with a simulated move to 144.
    if (dpi == 96) {
        placesAtDesign(dpi, 144);
        focusOrder();
        keysThroughTheLoop();
        typingKeepsWhatFits();
        menuBar();
        loadAndSave();
        editsAreKeptUntilDiscarded();
        boxesHaveAccessibleNames();
        pagesLeaveNothingBehind();
        folderInTheWayOfTheBackup();
        deletedFileIsSavedAgain();
        textDropsOntoABox();
        focusComesBack();
    }
    return check::result(("tst_editor_windows at " + std::to_string(dpi) + " DPI").c_str());
}
