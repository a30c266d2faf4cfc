// vantorra-editor.exe: the editor's window on Windows. A savestate named
// on the command line is opened at once.
#include "editorwindow.h"

#include "savestate/windows/text.h"

#include <cstdlib>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    editor::EditorWindow window(std::make_unique<editor::SystemDialogs>());
    if (!window.create())
        return 1;
    ShowWindow(window.handle(), showCommand);
    // The C runtime's wide arguments: shell32's CommandLineToArgvW would
    // load a dozen DLLs at every start.
    if (__argc > 1)
        window.openFile(savestate::windows::utf8Of(__wargv[1]));
    return window.run();
}
