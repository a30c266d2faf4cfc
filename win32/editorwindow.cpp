// The window and its controls: made from the design, placed at the
// monitor's DPI, with the design's faces or stand-ins that fit.
#include "editorwindow.h"

#include "accessiblenames.h"
#include "drawnparts.h"
#include "layout.h"
#include "textdrop.h"

#include "savestate/windows/text.h"

#include <ole2.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>

using savestate::windows::utf8Of;
using savestate::windows::wideOf;

namespace editor {

namespace {

const wchar_t windowClass[] = L"VantorraEditor";
const wchar_t paneClass[] = L"VantorraPane";
constexpr UINT openDropped = WM_APP + 2;
constexpr int firstControlId = 1000;
constexpr int firstCommandId = 100;
constexpr DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
enum Picture { windowIcon = 1, firstTabPicture = 101 };

bool isInstalled(const std::wstring &family)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    family.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(
        screen, &wanted, [](const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM answer) -> int {
            *reinterpret_cast<bool *>(answer) = true;
            return 0;
        },
        LPARAM(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// 8.25 points at the monitor's DPI.
HFONT makeFont(const std::wstring &family, UINT dpi)
{
    LOGFONTW font{};
    font.lfHeight = -MulDiv(825, int(dpi), 7200);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    family.copy(font.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

// The label on a box's row, left of it in the same frame: the first box of
// a row has one.
const form::Control *labelBeside(const std::vector<form::Control> &controls, const form::Control &box)
{
    if (box.kind != form::ControlKind::TextBox)
        return nullptr;
    const form::Control *beside = nullptr;
    for (const form::Control &control : controls)
        if (control.kind == form::ControlKind::Label && control.container == box.container &&
            control.twips.top == box.twips.top && control.twips.left < box.twips.left &&
            (!beside || control.twips.left > beside->twips.left))
            beside = &control;
    for (const form::Control &control : controls)  // another box between them takes the label
        if (beside && control.kind == form::ControlKind::TextBox && control.container == box.container &&
            control.twips.top == box.twips.top && control.twips.left > beside->twips.left &&
            control.twips.left < box.twips.left)
            return nullptr;
    return beside;
}

}  // namespace

form::Rect placeInClientArea(const form::Control &control, int page)
{
    const form::Rect pane = form::windowParts().pane;
    form::Rect place = control.twips;
    place.left += pane.left;
    place.top += pane.top;
    if (control.container != "page") {
        for (const form::Control &frame : form::pageControls(page)) {
            if (frame.name == control.container) {
                place.left += frame.twips.left;
                place.top += frame.twips.top;
            }
        }
    }
    return place;
}

EditorWindow::EditorWindow(std::unique_ptr<Dialogs> dialogs) : dialogs_(std::move(dialogs)), conversation_(*this) {}

EditorWindow::~EditorWindow()
{
    if (window_)
        DestroyWindow(window_);
    if (folderWatch_ != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(folderWatch_);
    for (HGDIOBJ object : {HGDIOBJ(windowFont_), HGDIOBJ(paneFont_), HGDIOBJ(markBrush_), HGDIOBJ(paneBrush_)})
        if (object)
            DeleteObject(object);
    if (tabPictures_)
        ImageList_Destroy(tabPictures_);
    if (accelerators_)
        DestroyAcceleratorTable(accelerators_);
    if (oleStarted_)
        OleUninitialize();
}

bool EditorWindow::create()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW windowKind{};
    windowKind.cbSize = sizeof windowKind;
    windowKind.lpfnWndProc = windowProcedure;
    windowKind.hInstance = instance;
    windowKind.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(windowIcon));
    windowKind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowKind.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    windowKind.lpszClassName = windowClass;
    WNDCLASSEXW paneKind = windowKind;
    paneKind.lpfnWndProc = paneProcedure;
    paneKind.hIcon = nullptr;
    paneKind.lpszClassName = paneClass;
    RegisterClassExW(&windowKind);  // fails harmlessly when a second window registers again
    RegisterClassExW(&paneKind);

    window_ = CreateWindowExW(WS_EX_ACCEPTFILES, windowClass, wideOf(form::windowParts().title).c_str(), windowStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, 400, 400, nullptr, nullptr, instance, this);
    if (!window_) {
        MessageBoxW(nullptr,
                    (L"The editor's window could not be made (error " + std::to_wstring(GetLastError()) + L").").c_str(),
                    L"Vantorra Editor", MB_OK | MB_ICONERROR);
        return false;
    }
    dpi_ = GetDpiForWindow(window_);
    chooseFonts();
    buildMenu();
    buildControls();
    sizeWindow();
    showPage(0);
    // The focus starts on the tab strip, and comes back there whenever the
    // control that had it is gone.
    focusToRestore_ = tabs_;
    // The other pages, and what needs COM and OLE, are made once the window
    // has painted and waited for input (finishStart, from run).
    return true;
}

// Each box gets its name for assistive technology and takes a dropped text
// as typed text; a file dropped on it opens once the drop is over, so that
// no message box holds the source's drag.
void EditorWindow::nameBoxesAndTakeDrops()
{
    std::vector<std::pair<HWND, std::string>> names;
    for (const Placed &placed : placed_)
        if (placed.control.kind == form::ControlKind::TextBox)
            names.emplace_back(placed.window, form::accessibleName(placed.control.name));
    nameForAssistiveTechnology(names);  // where it cannot, the labels name the boxes
    oleStarted_ = SUCCEEDED(OleInitialize(nullptr));
    if (!oleStarted_)
        return;  // the window still takes dropped files (WM_DROPFILES)
    for (const Placed &placed : placed_)
        if (placed.control.kind == form::ControlKind::TextBox)
            acceptDrops(placed.window, [this](const std::wstring &name) {
                droppedFile_ = name;
                PostMessageW(window_, openDropped, 0, 0);
            });
}

void EditorWindow::buildMenu()
{
    const HMENU bar = CreateMenu();
    std::map<std::string, HMENU> dropDowns;
    std::vector<ACCEL> keys;
    UINT id = firstCommandId;
    const std::vector<form::MenuItem> items = form::menuItemsOf(form::FrontEnd::Desktop);
    for (const form::MenuItem &item : items) {
        std::wstring caption = wideOf(item.caption);
        if (!item.menu.empty()) {
            const HMENU dropDown = dropDowns.at(item.menu);
            if (item.caption == "-") {
                AppendMenuW(dropDown, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            if (!item.shortcut.empty())
                caption += L"\t" + wideOf(item.shortcut);
            AppendMenuW(dropDown, MF_STRING, id, caption.c_str());
        } else if (std::ranges::any_of(items, [&](const form::MenuItem &inside) { return inside.menu == item.name; })) {
            const HMENU dropDown = CreatePopupMenu();
            dropDowns[item.name] = dropDown;
            AppendMenuW(bar, MF_POPUP, UINT_PTR(dropDown), caption.c_str());
            continue;
        } else {
            AppendMenuW(bar, MF_STRING, id, caption.c_str());
        }
        // "Ctrl+O": the letter with Ctrl.
        if (item.shortcut.starts_with("Ctrl+") && item.shortcut.size() == 6)
            keys.push_back(ACCEL{FVIRTKEY | FCONTROL, WORD(item.shortcut.back()), WORD(id)});
        commandNames_[id++] = item.name;
    }
    SetMenu(window_, bar);
    accelerators_ = CreateAcceleratorTableW(keys.data(), int(keys.size()));
}

// The first page and the tab control; the other pages, the tooltip and the
// labels that name boxes are made once the window has painted and waits
// for input (finishStart).
void EditorWindow::buildControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const form::WindowParts &parts = form::windowParts();
    buildPage(0);
    const RECT tabRect = pixelRect(parts.tabStrip, dpi_);
    tabs_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, tabRect.left,
                            tabRect.top, tabRect.right - tabRect.left, tabRect.bottom - tabRect.top, window_, nullptr,
                            instance, nullptr);
    SendMessageW(tabs_, WM_SETFONT, WPARAM(windowFont_), FALSE);
    byName_["tbsOptions"] = tabs_;
    choosePaneColour();
    loadTabPictures();
    for (int page = 0; page < form::pageCount; ++page) {
        const form::Page &shown = form::pages()[std::size_t(page)];
        std::wstring caption = wideOf(shown.tabCaption);
        TCITEMW tab{};
        tab.mask = TCIF_TEXT | TCIF_IMAGE;
        tab.pszText = caption.data();
        tab.iImage = shown.tabImage.empty() ? -1 : page - 1;
        SendMessageW(tabs_, TCM_INSERTITEMW, WPARAM(page), LPARAM(&tab));
    }
}

// A page's pane and the controls on it, in the order dialog navigation
// follows (a new window goes below its siblings): the boxes in the design's
// focus order. Labels and frames are drawn by the pane. The pane lies over
// the tab control's body. Each control is made at its place with its face, which
// spares Windows a second pass.
void EditorWindow::buildPage(int page)
{
    if (panes_[std::size_t(page)])
        return;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const RECT paneRect = pixelRect(form::windowParts().pane, dpi_);
    const form::Page &shown = form::pages()[std::size_t(page)];
    const HWND pane = CreateWindowExW(WS_EX_CONTROLPARENT, paneClass, wideOf(shown.tabCaption).c_str(),
                                      WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, paneRect.left, paneRect.top,
                                      paneRect.right - paneRect.left, paneRect.bottom - paneRect.top, window_,
                                      nullptr, instance, nullptr);
    if (tabs_)
        SetWindowPos(pane, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    panes_[std::size_t(page)] = pane;
    byName_[shown.paneName] = pane;
    const std::vector<form::Control> controls = form::pageControls(page);
    for (const form::Control &control : controls)
        if (control.kind == form::ControlKind::Label || control.kind == form::ControlKind::Frame)
            drawn_.push_back({control, page, nullptr});
    int id = firstControlId + 100 * page;
    for (const std::string &name : form::pageFocusOrder(page)) {
        const auto control = std::ranges::find(controls, name, &form::Control::name);
        if (control == controls.end())
            continue;
        const wchar_t *kind = L"BUTTON";
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, extended = 0;
        if (control->kind == form::ControlKind::CheckBox) {
            style |= BS_AUTOCHECKBOX | WS_TABSTOP;
        } else {
            kind = L"EDIT";
            style |= ES_AUTOHSCROLL | ES_LEFT | WS_TABSTOP;
            extended = WS_EX_CLIENTEDGE;
        }
        const RECT place = pixelRect(placeInClientArea(*control, page), dpi_);
        const HWND made = CreateWindowExW(extended, kind, wideOf(control->caption).c_str(), style,
                                          place.left - paneRect.left, place.top - paneRect.top,
                                          place.right - place.left, place.bottom - place.top, pane,
                                          HMENU(INT_PTR(id++)), instance, nullptr);
        SendMessageW(made, WM_SETFONT, WPARAM(paneFont_), FALSE);
        placed_.push_back({*control, page, made});
        byName_[control->name] = made;
        if (const form::Control *label = labelBeside(controls, *control))
            for (Drawn &drawn : drawn_)
                if (drawn.page == page && drawn.control.name == label->name)
                    drawn.box = made;
        if (control->kind == form::ControlKind::TextBox)
            // Typing and pasting keep what fits; showing a file's
            // texts (WM_SETTEXT) is not held to it.
            SendMessageW(made, EM_LIMITTEXT, WPARAM(control->typingLimit), 0);
        if (tooltip_)
            addTip(made);
        if (control->kind == form::ControlKind::TextBox)
            boxChanged(made);
    }
}

// The pages not made yet; then each box gets its name for assistive
// technology and takes drops. Done once the window has painted and waits
// for input, or before anything needs every page.
void EditorWindow::finishStart()
{
    if (started_)
        return;
    started_ = true;
    for (int page = 0; page < form::pageCount; ++page)
        buildPage(page);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                               0, 0, window_, nullptr, instance, nullptr);
    for (const Placed &placed : placed_)
        addTip(placed.window);
    // A label beside a box is also a hidden static control right before
    // it: how Windows names a box for assistive technology where the
    // annotation below is not kept.
    const RECT paneRect = pixelRect(form::windowParts().pane, dpi_);
    for (const Drawn &drawn : drawn_) {
        if (!drawn.box)
            continue;
        const RECT place = pixelRect(placeInClientArea(drawn.control, drawn.page), dpi_);
        const HWND label = CreateWindowExW(0, L"STATIC", wideOf(drawn.control.caption).c_str(), WS_CHILD,
                                           place.left - paneRect.left, place.top - paneRect.top,
                                           place.right - place.left, place.bottom - place.top, GetParent(drawn.box),
                                           nullptr, instance, nullptr);
        SendMessageW(label, WM_SETFONT, WPARAM(paneFont_), FALSE);
        const HWND above = GetWindow(drawn.box, GW_HWNDPREV);
        SetWindowPos(label, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        byName_[drawn.control.name] = label;
    }
    nameBoxesAndTakeDrops();
}

// A control's tooltip: a box's tells why it is marked; a check box's, that
// Save will write its fill.
void EditorWindow::addTip(HWND control)
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(control);
    tool.uId = UINT_PTR(control);
    tool.lpszText = markReasons_[control].data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, LPARAM(&tool));
}

// A pane draws its frames and labels.
void EditorWindow::paintPane(HWND pane)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(pane, &paint);
    const RECT paneRect = pixelRect(form::windowParts().pane, dpi_);
    // Frames drawn as the group boxes of this window would be: themed when
    // its buttons are (under Wine they are not).
    const HWND button = control(form::fillChoices().front().checkBox);
    const HTHEME theme = button && GetWindowTheme(button) ? OpenThemeData(pane, L"BUTTON") : nullptr;
    for (const Drawn &drawn : drawn_) {
        if (panes_[std::size_t(drawn.page)] != pane)
            continue;
        RECT place = pixelRect(placeInClientArea(drawn.control, drawn.page), dpi_);
        OffsetRect(&place, -paneRect.left, -paneRect.top);
        const std::wstring caption = wideOf(drawn.control.caption);
        if (drawn.control.kind == form::ControlKind::Frame) {
            drawFrame(dc, theme, place, caption, paneFont_);
            continue;
        }
        // Level with the text of the box beside it: the box's client edge
        // and its text's top margin.
        int textTop = 0;
        if (drawn.box) {
            RECT box, format{};
            GetWindowRect(drawn.box, &box);
            POINT client{0, 0};
            ClientToScreen(drawn.box, &client);
            SendMessageW(drawn.box, EM_GETRECT, 0, LPARAM(&format));
            textTop = client.y - box.top + format.top;
        }
        drawLabel(dc, place, caption, paneFont_, textTop);
    }
    if (theme)
        CloseThemeData(theme);
    EndPaint(pane, &paint);
}

RECT EditorWindow::placeOf(const std::string &name) const
{
    RECT place{};
    if (const HWND shown = control(name); shown && (GetWindowLongW(shown, GWL_STYLE) & WS_VISIBLE)) {
        GetWindowRect(shown, &place);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT *>(&place), 2);
        return place;
    }
    for (const Drawn &drawn : drawn_)
        if (drawn.control.name == name)
            return pixelRect(placeInClientArea(drawn.control, drawn.page), dpi_);
    return place;
}

// The panes lie on the tab control's body and take its colour, read from
// the body as the theme draws it (white under most themes), or the face
// colour the classic tab control draws it with.
void EditorWindow::choosePaneColour()
{
    paneColour_ = GetSysColor(COLOR_BTNFACE);
    if (const HTHEME theme = IsAppThemed() ? OpenThemeData(tabs_, L"TAB") : nullptr) {
        const HDC screen = GetDC(nullptr);
        const HDC dc = CreateCompatibleDC(screen);
        const HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 64);
        const HGDIOBJ before = SelectObject(dc, bitmap);
        const RECT body{0, 0, 64, 64};
        if (SUCCEEDED(DrawThemeBackground(theme, dc, TABP_PANE, 0, &body, nullptr)))
            paneColour_ = GetPixel(dc, 32, 32);
        SelectObject(dc, before);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        CloseThemeData(theme);
    }
    if (paneBrush_)
        DeleteObject(paneBrush_);
    paneBrush_ = CreateSolidBrush(paneColour_);
    for (const HWND pane : panes_)
        InvalidateRect(pane, nullptr, TRUE);
}

// The tab pictures at the size for this DPI. They are the resources 101,
// 102 ..., in the order of the pages that have one.
void EditorWindow::loadTabPictures()
{
    const int side = MulDiv(16, int(dpi_), 96);
    if (tabPictures_)
        ImageList_Destroy(tabPictures_);
    tabPictures_ = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 2, 0);
    int picture = firstTabPicture;
    for (const form::Page &page : form::pages()) {
        if (page.tabImage.empty())
            continue;
        const auto icon = HICON(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(picture++), IMAGE_ICON, side,
                                           side, LR_DEFAULTCOLOR));
        ImageList_AddIcon(tabPictures_, icon);
        DestroyIcon(icon);
    }
    SendMessageW(tabs_, TCM_SETIMAGELIST, 0, LPARAM(tabPictures_));
}

// Whether every caption drawn with the font stays on its lines, inside its
// control: labels within their width and height, check boxes and frames on
// one line beside their box or inside their border.
bool EditorWindow::captionsFit(HFONT font) const
{
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(dc, font);
    const int checkBoxRoom = MulDiv(13 + 6, int(dpi_), 96), frameRoom = MulDiv(2 * 8, int(dpi_), 96);
    bool fit = true;
    for (int page = 0; page < form::pageCount; ++page)
    for (const form::Control &control : form::pageControls(page)) {
        if (control.caption.empty() || control.kind == form::ControlKind::TextBox)
            continue;
        const std::wstring caption = wideOf(control.caption);
        const RECT place = pixelRect(control.twips, dpi_);
        const int width = place.right - place.left, height = place.bottom - place.top;
        RECT needs{0, 0, width, 0};
        if (control.kind == form::ControlKind::Label) {
            DrawTextW(dc, caption.c_str(), -1, &needs, DT_CALCRECT | DT_WORDBREAK);
            fit = fit && needs.right <= width && needs.bottom <= height;
        } else {
            DrawTextW(dc, caption.c_str(), -1, &needs, DT_CALCRECT | DT_SINGLELINE);
            const int room = width - (control.kind == form::ControlKind::CheckBox ? checkBoxRoom : frameRoom);
            fit = fit && needs.right <= room;
        }
    }
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
    return fit;
}

// The design's faces where Windows has them and every caption fits;
// otherwise the first stand-in that fits, or the first one installed.
void EditorWindow::chooseFonts()
{
    for (HFONT font : {windowFont_, paneFont_})
        if (font)
            DeleteObject(font);
    windowFont_ = paneFont_ = nullptr;
    for (const form::Face &face : form::facesFor(form::windowParts().windowFont, form::System::Windows)) {
        if (isInstalled(wideOf(face.family))) {
            windowFont_ = makeFont(wideOf(face.family), dpi_);
            break;
        }
    }
    if (!windowFont_)
        windowFont_ = makeFont(L"MS Shell Dlg", dpi_);
    std::wstring firstInstalled;
    for (const form::Face &face : form::facesFor(form::windowParts().paneFont, form::System::Windows)) {
        const std::wstring family = wideOf(face.family);
        if (!isInstalled(family))
            continue;
        if (firstInstalled.empty())
            firstInstalled = family;
        const HFONT font = makeFont(family, dpi_);
        if (captionsFit(font)) {
            paneFont_ = font;
            paneFace_ = family;
            return;
        }
        DeleteObject(font);
    }
    paneFace_ = firstInstalled.empty() ? L"MS Shell Dlg" : firstInstalled;
    paneFont_ = makeFont(paneFace_, dpi_);
}

// The window's size for a client area of the design's.
void EditorWindow::sizeWindow()
{
    const form::Rect design = form::windowParts().clientArea;
    const int width = pixelsAt(design.width, dpi_), height = pixelsAt(design.height, dpi_);
    RECT frame{0, 0, width, height};
    AdjustWindowRectExForDpi(&frame, windowStyle, TRUE, WS_EX_ACCEPTFILES, dpi_);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The menu bar may take another height than the metrics say (a bar
    // that wraps, a frame still drawn at the old DPI): the client area is
    // what must match.
    RECT client;
    GetClientRect(window_, &client);
    if (client.right != width || client.bottom != height)
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left + width - client.right,
                     frame.bottom - frame.top + height - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Everything placed again, for a monitor of another DPI.
void EditorWindow::layOut()
{
    const form::WindowParts &parts = form::windowParts();
    sizeWindow();
    const RECT tabs = pixelRect(parts.tabStrip, dpi_), pane = pixelRect(parts.pane, dpi_);
    MoveWindow(tabs_, tabs.left, tabs.top, tabs.right - tabs.left, tabs.bottom - tabs.top, TRUE);
    SendMessageW(tabs_, WM_SETFONT, WPARAM(windowFont_), TRUE);
    loadTabPictures();
    for (HWND shown : panes_)
        if (shown)
            MoveWindow(shown, pane.left, pane.top, pane.right - pane.left, pane.bottom - pane.top, TRUE);
    for (const Drawn &drawn : drawn_)
        if (const HWND label = control(drawn.control.name)) {
            const RECT place = pixelRect(placeInClientArea(drawn.control, drawn.page), dpi_);
            MoveWindow(label, place.left - pane.left, place.top - pane.top, place.right - place.left,
                       place.bottom - place.top, FALSE);
            SendMessageW(label, WM_SETFONT, WPARAM(paneFont_), FALSE);
        }
    for (const Placed &placed : placed_) {
        const RECT place = pixelRect(placeInClientArea(placed.control, placed.page), dpi_);
        MoveWindow(placed.window, place.left - pane.left, place.top - pane.top, place.right - place.left,
                   place.bottom - place.top, TRUE);
        SendMessageW(placed.window, WM_SETFONT, WPARAM(paneFont_), TRUE);
    }
}

void EditorWindow::showPage(int page)
{
    page_ = page;
    if (SendMessageW(tabs_, TCM_GETCURSEL, 0, 0) != page)
        SendMessageW(tabs_, TCM_SETCURSEL, WPARAM(page), 0);
    if (!panes_[std::size_t(page)])
        finishStart();
    const HWND focus = GetFocus();
    for (int other = 0; other < form::pageCount; ++other)
        if (panes_[std::size_t(other)])
            ShowWindow(panes_[std::size_t(other)], other == page ? SW_SHOWNA : SW_HIDE);
    // No hidden box keeps the focus or takes a keystroke.
    if (focus && !IsWindowVisible(focus))
        SetFocus(tabs_);
}

// The control that had the focus, or the tab strip when it is gone or
// hidden.
void EditorWindow::restoreFocus()
{
    const HWND target = focusToRestore_ && IsChild(window_, focusToRestore_) && IsWindowVisible(focusToRestore_)
                            ? focusToRestore_
                            : tabs_;
    if (target)
        SetFocus(target);
}

bool EditorWindow::pageKey(WPARAM key, bool control, bool shift)
{
    if (key != VK_TAB || !control)
        return false;
    showPage((page_ + (shift ? form::pageCount - 1 : 1)) % form::pageCount);
    return true;
}

HWND EditorWindow::control(const std::string &name) const
{
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

std::string EditorWindow::nameOf(HWND control) const
{
    for (const auto &[name, window] : byName_)
        if (window == control)
            return name;
    return {};
}

bool EditorWindow::isMarked(const std::string &box) const
{
    const auto found = marked_.find(control(box));
    return found != marked_.end() && found->second;
}

std::wstring EditorWindow::markReason(const std::string &box) const
{
    const auto found = markReasons_.find(control(box));
    return found == markReasons_.end() ? std::wstring() : found->second;
}

LRESULT CALLBACK EditorWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<EditorWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(self));
    }
    auto *self = reinterpret_cast<EditorWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// A pane passes its controls' notices and colour questions to the window.
LRESULT CALLBACK EditorWindow::paneProcedure(HWND pane, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return SendMessageW(GetParent(pane), message, wParam, lParam);
    case WM_PAINT:
        if (auto *self = reinterpret_cast<EditorWindow *>(GetWindowLongPtrW(GetParent(pane), GWLP_USERDATA))) {
            self->paintPane(pane);
            return 0;
        }
        return DefWindowProcW(pane, message, wParam, lParam);
    case WM_ERASEBKGND:
        if (const auto *self = reinterpret_cast<EditorWindow *>(GetWindowLongPtrW(GetParent(pane), GWLP_USERDATA));
            self && self->paneBrush_) {
            RECT area;
            GetClientRect(pane, &area);
            FillRect(HDC(wParam), &area, self->paneBrush_);
            return 1;
        }
        return DefWindowProcW(pane, message, wParam, lParam);
    default:
        return DefWindowProcW(pane, message, wParam, lParam);
    }
}

LRESULT EditorWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (lParam && HIWORD(wParam) == EN_CHANGE) {
            boxChanged(HWND(lParam));
            return 0;
        }
        if (lParam && HIWORD(wParam) == BN_CLICKED) {
            markWhatASaveWouldWrite();
            return 0;
        }
        if (!lParam) {
            if (const auto found = commandNames_.find(LOWORD(wParam)); found != commandNames_.end())
                command(found->second);
            return 0;
        }
        break;
    case WM_NOTIFY: {
        const auto *notice = reinterpret_cast<const NMHDR *>(lParam);
        if (notice->hwndFrom == tabs_ && notice->code == TCN_SELCHANGE)
            showPage(int(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
        break;
    }
    case WM_CTLCOLOREDIT:
        if (const auto found = marked_.find(HWND(lParam)); found != marked_.end() && found->second) {
            SetBkColor(HDC(wParam), markColour_);
            return LRESULT(markBrush_);
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // Check boxes on the pane's colour; a check box
        // whose fill a save would write is tinted.
        const auto found = marked_.find(HWND(lParam));
        const bool marked = found != marked_.end() && found->second;
        SetBkColor(HDC(wParam), marked ? markColour_ : paneColour_);
        return LRESULT(marked ? markBrush_ : paneBrush_);
    }
    case WM_ACTIVATE:
        // As a dialog does: the focus is kept while another window is
        // active (a message box, the Open dialog) and given back after.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(window_, focus))
                focusToRestore_ = focus;
            break;
        }
        restoreFocus();
        return 0;
    case WM_SETFOCUS:
        restoreFocus();
        return 0;
    case WM_DROPFILES:
        dropped(HGLOBAL(wParam));
        return 0;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        chooseFonts();
        layOut();
        // Where Windows suggests, at the size the design gives for this DPI.
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SYSCOLORCHANGE:
        markColour_ = 0;  // the tint follows the new colours
        for (const Placed &placed : placed_)
            if (placed.control.kind == form::ControlKind::TextBox)
                boxChanged(placed.window);
        break;
    case openDropped:
        openFile(utf8Of(droppedFile_));
        return 0;
    case WM_DESTROY:
        if (oleStarted_)
            for (const Placed &placed : placed_)
                if (placed.control.kind == form::ControlKind::TextBox)
                    RevokeDragDrop(placed.window);
        PostQuitMessage(0);
        window_ = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

bool EditorWindow::translate(MSG &message)
{
    if (message.message == WM_KEYDOWN &&
        pageKey(message.wParam, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0))
        return true;
    if (TranslateAcceleratorW(window_, accelerators_, &message))
        return true;
    return IsDialogMessageW(window_, &message);
}

bool EditorWindow::handlePending()
{
    if (folderWatch_ != INVALID_HANDLE_VALUE && WaitForSingleObject(folderWatch_, 0) == WAIT_OBJECT_0) {
        FindNextChangeNotification(folderWatch_);
        conversation_.outsideChange();
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return false;
        if (!window_ || !translate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return window_ != nullptr;
}

int EditorWindow::run()
{
    for (;;) {
        const DWORD watched = folderWatch_ != INVALID_HANDLE_VALUE ? 1 : 0;
        // Until the start is finished, a wait of a millisecond: once it
        // passes with nothing to do, the window has painted and has waited
        // for input (which is when Windows tells a program waiting for it
        // that it is ready), and the rest of the start is done.
        const DWORD woken = MsgWaitForMultipleObjectsEx(watched, &folderWatch_, started_ ? INFINITE : 1, QS_ALLINPUT,
                                                        MWMO_INPUTAVAILABLE);
        if (woken == WAIT_TIMEOUT) {
            finishStart();
            continue;
        }
        if (watched && woken == WAIT_OBJECT_0) {
            FindNextChangeNotification(folderWatch_);
            conversation_.outsideChange();
            continue;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return int(message.wParam);
            if (!window_ || !translate(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
}

}  // namespace editor
