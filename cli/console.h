#pragma once

// The command line and the standard streams as this system has them.
#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8 (on Windows read from
// the wide command line, so that any file name comes through).
std::vector<std::string> commandLineArguments(int argc, char *argv[]);

// Makes the standard streams ready for the program's output: where one was
// closed it is opened on the null device, so that no file opened later
// takes its place; on Windows they write bytes as they are, lines ending in
// LF alone. Returns whether standard output was open.
bool prepareStandardStreams();
