#include "console.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::vector<std::string> commandLineArguments(int argc, char *argv[])
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A standard stream that was closed would be taken by the next file opened,
// and messages or output meant for it would land in that file.
bool prepareStandardStreams()
{
    bool outputOpen = true;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputOpen = outputOpen && descriptor != STDOUT_FILENO;
        const int filler = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (filler >= 0 && filler != descriptor) {
            ::dup2(filler, descriptor);
            ::close(filler);
        }
    }
    return outputOpen;
}
