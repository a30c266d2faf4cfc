/* The floor for "vantorra-cli.exe show FILE" as a whole process on Windows:
 * open the file by its wide name, read its head with one ReadFile, print
 * 21 lines as bytes. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t *argv[])
{
    static unsigned char head[23414];
    DWORD got = 0;
    if (argc != 2)
        return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE || !ReadFile(file, head, sizeof head, &got, NULL) || got != sizeof head)
        return 1;
    CloseHandle(file);
    _setmode(_fileno(stdout), _O_BINARY);
    for (int line = 0; line < 21; ++line)
        printf("box%d\t%u\n", line, head[2 * line] | head[2 * line + 1] << 8);
    return fflush(stdout) == 0 ? 0 : 1;
}
