#pragma once

// Files and programs for the Windows tests: a folder of its own, whole
// files read and written by wide name, and a program run with its output
// caught.
#include "savestate/fieldmap.h"

#include <string>
#include <vector>

namespace winfiles {

// A new empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::wstring &path() const { return path_; }
    std::wstring file(const std::wstring &name) const { return path_ + L"\\" + name; }
    // Every name in it, hidden ones too, sorted, joined by blanks.
    std::wstring names() const;

private:
    std::wstring path_;
};
void removeAll(const std::wstring &path);

bool exists(const std::wstring &path);
savestate::Bytes readAll(const std::wstring &path);
bool writeAll(const std::wstring &path, const savestate::Bytes &content);

// The folder of this test program.
std::wstring programFolder();

struct Run {
    unsigned long exitCode = 0;
    std::string out;
    std::string err;
};
// Runs a program with arguments (UTF-8), quoting them as Windows programs
// read them back, and waits for it.
Run run(const std::wstring &program, const std::vector<std::string> &arguments);

}  // namespace winfiles
