/*
 * Hands argv on as it is and leaves the streams to the savestate library.
 */
#include "console.h"

#include "savestate/statefile.h"

std::vector<std::string> commandLineArguments(int argc, char *argv[])
{
    // With argc at 0 there is no program name to skip, and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool prepareStandardStreams() { return savestate::guardStandardStreams(); }
