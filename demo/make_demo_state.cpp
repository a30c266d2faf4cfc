// Writes the demo savestate to the file named on the command line.
#include "demostate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

int main(int argc, char *argv[])
{
    const char *usage = "usage: make-demo-state FILE\nWrites the demo savestate to FILE.\n";
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    const savestate::Bytes state = makeDemoState();
    std::FILE *file = std::fopen(argv[1], "wb");
    const bool written = file && std::fwrite(state.data(), 1, state.size(), file) == state.size();
    // Keeps the reason of a failed open or write before fclose can change errno.
    const int error = errno;
    // A short write still reaches fclose, because written is tested last; only a failed open skips
    // it.
    if (!file || std::fclose(file) != 0 || !written) {
        // errno is read afresh only when fclose alone failed; otherwise the reason kept above is
        // the right one.
        std::fprintf(stderr, "make-demo-state: %s: %s\n", argv[1], std::strerror(file && written ? errno : error));
        return 1;
    }
    return 0;
}
