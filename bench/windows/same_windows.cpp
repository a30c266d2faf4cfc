// The floor for the window's start with the editor's own work taken away:
// the same windows the editor makes before its first paint (a menu bar, a
// tab control with the pages' tabs, the first page's pane with its boxes
// and check boxes, in the design's face), each made and shown, and nothing
// drawn or read beyond that.
#include "form/form.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace {

// Each byte becomes one wchar_t with no decoding, so the text must be plain ASCII.
std::wstring wide(const std::string &text) { return std::wstring(text.begin(), text.end()); }

// A twip is 1/1440 inch: at 96 dpi, 1500 twips give 100 pixels. MulDiv rounds to the nearest
// pixel.
int pixels(int twips, UINT dpi) { return MulDiv(twips, int(dpi), 1440); }

// Serves both the top-level window and the pane. The quit posted on destruction makes GetMessageW
// return 0, which ends the loop in wWinMain.
LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The tab control's class has to be registered before WC_TABCONTROLW can be created.
    const INITCOMMONCONTROLSEX common{sizeof common, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&common);
    WNDCLASSW kind{};
    kind.lpfnWndProc = procedure;
    kind.hInstance = instance;
    kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour stands in for a brush only with 1 added, so that colour index 0 is not taken
    // for no brush.
    kind.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    kind.lpszClassName = L"SameWindows";
    RegisterClassW(&kind);
    kind.lpszClassName = L"SameWindowsPane";
    RegisterClassW(&kind);
    const HMENU bar = CreateMenu(), file = CreatePopupMenu();
    // The items can share identifier 1, as procedure has no WM_COMMAND case to tell them apart.
    for (const wchar_t *item : {L"&Load\tCtrl+O", L"&Save\tCtrl+S", L"&Reload\tCtrl+R", L"E&xit"})
        AppendMenuW(file, MF_STRING, 1, item);
    AppendMenuW(bar, MF_POPUP, UINT_PTR(file), L"&File");
    AppendMenuW(bar, MF_STRING, 2, L"&About");
    const form::WindowParts &parts = form::windowParts();
    // 400 by 400 is provisional: the dpi is asked of an existing window, so the scaled size
    // follows in SetWindowPos, before the window is shown.
    const HWND window = CreateWindowExW(WS_EX_ACCEPTFILES, L"SameWindows", L"Same windows",
                                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                                        CW_USEDEFAULT, CW_USEDEFAULT, 400, 400, nullptr, bar, instance, nullptr);
    const UINT dpi = GetDpiForWindow(window);
    LOGFONTW face{};
    // Hundredths of a point, 7200 to the inch: at 96 dpi this gives -11. The minus sign asks for
    // character height, not cell height.
    face.lfHeight = -MulDiv(825, int(dpi), 7200);
    face.lfCharSet = DEFAULT_CHARSET;
    // copy writes no terminator; the zeroed face supplies it, as one element is always left over.
    wide(form::facesFor(parts.paneFont, form::System::Windows).front().family).copy(face.lfFaceName, LF_FACESIZE - 1);
    const HFONT font = CreateFontIndirectW(&face);
    // Created without WS_VISIBLE, so its controls stay hidden until ShowWindow.
    // WS_EX_CONTROLPARENT lets Tab key navigation reach into it.
    const HWND pane = CreateWindowExW(WS_EX_CONTROLPARENT, L"SameWindowsPane", L"", WS_CHILD | WS_CLIPCHILDREN,
                                      pixels(parts.pane.left, dpi), pixels(parts.pane.top, dpi),
                                      pixels(parts.pane.width, dpi), pixels(parts.pane.height, dpi), window, nullptr,
                                      instance, nullptr);
    for (const form::Control &control : form::pageControls(0)) {
        if (control.kind != form::ControlKind::TextBox && control.kind != form::ControlKind::CheckBox)
            continue;
        // These are relative to the pane, which is the controls' parent, not to the window.
        const int left = pixels(control.twips.left, dpi), top = pixels(control.twips.top, dpi),
                  width = pixels(control.twips.width, dpi), height = pixels(control.twips.height, dpi);
        const bool box = control.kind == form::ControlKind::TextBox;
        const HWND made =
            box ? CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                  left, top, width, height, pane, nullptr, instance, nullptr)
                : CreateWindowExW(0, L"BUTTON", wide(control.caption).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, left, top, width, height, pane,
                                  nullptr, instance, nullptr);
        // The control keeps the handle without owning the font, so font must outlive it. FALSE
        // skips a redraw, as nothing is on screen yet.
        SendMessageW(made, WM_SETFONT, WPARAM(font), FALSE);
    }
    const HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                                      pixels(parts.tabStrip.left, dpi), pixels(parts.tabStrip.top, dpi),
                                      pixels(parts.tabStrip.width, dpi), pixels(parts.tabStrip.height, dpi), window,
                                      nullptr, instance, nullptr);
    SendMessageW(tabs, WM_SETFONT, WPARAM(font), FALSE);
    for (int page = 0; page < form::pageCount; ++page) {
        // A named local, because pszText needs a writable buffer that lasts until SendMessageW
        // returns.
        std::wstring caption = wide(form::pages()[std::size_t(page)].tabCaption);
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = caption.data();
        SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(page), LPARAM(&tab));
    }
    // SetWindowPos takes the outer size, frame and menu bar included, so it must exceed the client
    // area.
    SetWindowPos(window, nullptr, 0, 0, pixels(parts.clientArea.width, dpi) + 8,
                 pixels(parts.clientArea.height, dpi) + 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Shown while its parent is still hidden, the pane appears together with the window.
    ShowWindow(pane, SW_SHOWNA);
    ShowWindow(window, showCommand);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Handles Tab and arrow keys between controls. A message it has processed must not be
        // dispatched again.
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DeleteObject(font);
    return 0;
}
