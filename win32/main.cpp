// vantorra-editor.exe: the editor's window on Windows. A savestate named
// on the command line is opened at once.
#include "editorwindow.h"

#include "savestate/windows/text.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    editor::EditorWindow window(std::make_unique<editor::SystemDialogs>());
    if (!window.create())
        return 1;
    ShowWindow(window.handle(), showCommand);
    int count = 0;
    if (wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        if (count > 1)
            window.openFile(savestate::windows::utf8Of(arguments[1]));
        LocalFree(arguments);
    }
    return window.run();
}
