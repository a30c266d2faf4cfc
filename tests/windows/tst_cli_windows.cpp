// vantorra-cli.exe against the same cases and expectations as on Linux.
#include "cases/clicases.h"
#include "check.h"
#include "winfiles.h"

#include "cli/request.h"
#include "demo/demostate.h"
#include "savestate/windows/text.h"

#include <algorithm>
#include <windows.h>

using namespace winfiles;
using savestate::windows::utf8Of;

namespace {

// The path climbs from programFolder() into the neighbouring folder cli, so the build must keep
// the two folders side by side. It is worked out before main starts, and so cannot depend on
// anything main sets up.
const std::wstring cli = programFolder() + L"\\..\\cli\\vantorra-cli.exe";

// Runs a line as cmd runs what a person types into it; returns its exit
// status.
unsigned long typedIntoCmd(const std::wstring &line)
{
    // With /s, cmd takes off the first and the last quote after /c and keeps the rest as it
    // stands, so the outer pair added here protects the quoted paths inside the line. /d leaves
    // out AutoRun commands, which could change the result.
    std::wstring commandLine = L"cmd.exe /d /s /c \"" + line + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, hence data() of a string that is not const.
    // A cmd that cannot start gives ~0ul, which fails the caller's comparison with 0.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return ~0ul;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = ~0ul;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// Every example of the help, typed into cmd as it reads, on a savestate of
// that name.
void helpExamplesRunInCmd(const std::wstring &stateName)
{
    const std::string help = cliHelp();
    std::size_t line = help.find("Examples:\n");
    check::that("help has examples", line != std::string::npos, help);
    // line is the index where an example starts: find gives the newline before it, and + 1 steps
    // over that. An empty line, whose first character is itself a newline, ends the examples.
    for (line = help.find('\n', line) + 1; line < help.size() && help[line] != '\n'; line = help.find('\n', line) + 1) {
        std::wstring example = savestate::windows::wideOf(help.substr(line, help.find('\n', line) - line));
        example.erase(0, example.find_first_not_of(L' '));
        // An example may write the file, so each one starts from the demo state with no backup
        // left by the one before.
        writeAll(stateName, makeDemoState());
        DeleteFileW((stateName + L".bak").c_str());
        // Only the first occurrence of each word is replaced, and the quotes keep a path with
        // spaces one argument. "vantorra-cli show Vantorra.zs1" becomes the quoted program path,
        // show and the quoted state path; the space after vantorra-cli belongs to the word and is
        // put back.
        for (const auto &[word, replacement] : {std::pair<std::wstring, std::wstring>{L"Vantorra.zs1", L"\"" + stateName + L"\""},
                                                {L"vantorra-cli ", L"\"" + cli + L"\" "}})
            if (const std::size_t at = example.find(word); at != std::wstring::npos)
                example.replace(at, word.size(), replacement);
        check::equal("help example in cmd: " + utf8Of(example), typedIntoCmd(example), 0ul);
    }
}


// The caller must have just written makeDemoState() to the file, since the output of show is
// compared with the fixed text for that state. The call leaves the file edited, with a .bak beside
// it.
void showAndSet(const std::wstring &stateName, const std::string &test)
{
    const std::string file = utf8Of(stateName);
    const Run shown = run(cli, {"show", file});
    check::equal(test + " show: status", shown.exitCode, 0ul);
    check::equal(test + " show: error", shown.err, std::string());
    check::equal(test + " show: output", shown.out, std::string(cases::demoShown));

    // Read before set runs, because the backup must later equal these bytes and the file itself
    // will have changed.
    const savestate::Bytes before = readAll(stateName);
    std::vector<std::string> arguments;
    // "FILE" in the shared table marks where the path goes. The comparison goes through
    // string_view because == on two char pointers would compare addresses, not letters.
    for (const char *argument : cases::cliSetArguments)
        arguments.push_back(std::string_view(argument) == "FILE" ? file : argument);
    const Run set = run(cli, arguments);
    check::equal(test + " set: status", set.exitCode, 0ul);
    check::equal(test + " set: error", set.err, std::string());
    for (const char *line : cases::cliSetPrints)
        check::that(test + " set prints " + line, set.out.find(line) != std::string::npos, set.out);
    // A second show, run after set, reads the file again, so set's output is held against what was
    // really written.
    check::equal(test + " set prints what show prints", set.out, run(cli, {"show", file}).out);
    check::that(test + " set keeps the version before as .bak", readAll(stateName + L".bak") == before, "FILE.bak differs");
}

}  // namespace

int main()
{
    const TemporaryFolder folder;
    const std::wstring stateName = folder.file(L"demo.zs3");
    const std::string file = utf8Of(stateName);

    writeAll(stateName, makeDemoState());
    showAndSet(stateName, "ASCII name");

    // A name only the wide command line carries whole.
    const std::wstring unusual = folder.file(L"S\u00e4v\u00e9 \u2713 \u03a9.zs3");
    writeAll(unusual, makeDemoState());
    showAndSet(unusual, "non-ASCII name");
    // The added "x" names a file this test never wrote. rfind(expected, 0) == 0 asks whether the
    // message starts with the expected text, so more may follow it.
    const Run missing = run(cli, {"show", utf8Of(unusual) + "x"});
    const std::string expected = "vantorra-cli: " + utf8Of(unusual) + "x: does not exist";
    check::that("non-ASCII name in a message", missing.err.rfind(expected, 0) == 0, missing.err);

    for (const auto &row : cases::cliErrorCases) {
        writeAll(stateName, makeDemoState());
        DeleteFileW((stateName + L".bak").c_str());
        const savestate::Bytes before = readAll(stateName);
        std::vector<std::string> arguments;
        for (const char *argument : row.arguments) {
            // Null entries are passed over, so a row may give fewer arguments than its list has
            // places.
            if (argument)
                arguments.push_back(std::string_view(argument) == "FILE" ? file : argument);
        }
        const Run result = run(cli, arguments);
        const std::string test = std::string("error: ") + row.name;
        check::equal(test + ": status", result.exitCode, static_cast<unsigned long>(row.exitCode));
        check::that(test + ": message", result.err.rfind(row.errorStart, 0) == 0, result.err);
        check::equal(test + ": one line", std::count(result.err.begin(), result.err.end(), '\n'), 1l);
        check::equal(test + ": no output", result.out, std::string());
        check::that(test + ": file untouched", readAll(stateName) == before && !exists(stateName + L".bak"),
                    "the file or its backup changed");
    }

    writeAll(stateName, makeDemoState());
    DeleteFileW((stateName + L".bak").c_str());
    // The value is meant to equal the one the demo state holds, so set has nothing to change. The
    // missing .bak is the evidence that no write took place, which is why an older one is deleted
    // first.
    const Run same = run(cli, {"set", file, "txtGold=48210"});
    check::equal("no edits: status", same.exitCode, 0ul);
    check::that("no edits writes nothing", !exists(stateName + L".bak"), "a backup was made");

    check::equal("help", run(cli, {"--help"}).out, cliHelp());
    helpExamplesRunInCmd(stateName);
    // VANTORRA_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time.
    check::equal("version", run(cli, {"--version"}).out, std::string("vantorra-cli " VANTORRA_VERSION "\n"));
    check::skip("unwritable output", "Windows has no device that is always full, as /dev/full is");
    return check::result("tst_cli_windows");
}
