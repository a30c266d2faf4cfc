#include "console.h"

#include "savestate/windows/text.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The C runtime's own reading of the wide command line, as a wmain gets it
// (shell32's CommandLineToArgvW would load a dozen more DLLs at each start).
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***environment, int expandWildcards,
                              int *startupInfo);

std::vector<std::string> commandLineArguments(int, char *[])
{
    int count = 0, newMode = 0;
    wchar_t **wide = nullptr, **environment = nullptr;
    std::vector<std::string> arguments;
    if (__wgetmainargs(&count, &wide, &environment, 0, &newMode) < 0 || !wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(savestate::windows::utf8Of(wide[i]));
    return arguments;
}

bool prepareStandardStreams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output != nullptr && output != INVALID_HANDLE_VALUE;
}
