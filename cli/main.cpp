/*
 * Runs one command from its arguments to its exit status. The standard streams are prepared first,
 * the arguments become a checked request, the file is loaded, and its boxes are then printed or
 * edited and saved. Box lines go to standard output, warnings and refusals to standard error. A
 * set loads the file just as show does, replaces the named entries in the loaded texts and hands
 * the whole array to the save.
 */
#include "console.h"
#include "request.h"

#include "savestate/process.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

using namespace savestate;

namespace {

enum ExitStatus {
    Success = 0,
    FileOrValueError = 1,  // nothing was written
    UsageError = 2,
    SavedWithWarning = 3,  // the file was written, but something after it went wrong
};

// One line on standard error: a warning, or why the program stops.
void tell(const std::string &message)
{
    const std::string line = "vantorra-cli: " + printable(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int fail(ExitStatus status, const std::string &message)
{
    tell(message);
    return status;
}

// Writes all of text to standard output; false when it cannot be written (a
// full disk, a closed pipe), with errno set.
bool print(const std::string &text)
{
    // fwrite may only fill the stream's buffer, so it takes the flush to bring a full disk or a
    // closed pipe to light.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// Relies on texts and fields() sharing one order: texts[i] belongs to the box fields()[i].
std::string boxLines(const FieldTexts &texts)
{
    std::string out;
    for (std::size_t i = 0; i < fieldCount; ++i)
        out += std::string(fields()[i].box) + '\t' + texts[i] + '\n';
    return out;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!prepareStandardStreams())
        return fail(FileOrValueError, "cannot write the output: standard output is closed");

    const std::vector<std::string> arguments = commandLineArguments(argc, argv);
    std::string usageError;
    const std::optional<CliRequest> request = parseCliRequest(arguments, &usageError);
    if (!request)
        return fail(UsageError, usageError);
    // Answered before any load, because these two requests carry no file name.
    if (request->command == CliRequest::Command::Help || request->command == CliRequest::Command::Version) {
        const std::string text =
            request->command == CliRequest::Command::Help ? cliHelp() : "vantorra-cli " VANTORRA_VERSION "\n";
        return print(text) ? Success : fail(FileOrValueError, "cannot write the output: " + systemReason(std::error_code(errno, std::generic_category())));
    }

    Process process;
    FieldTexts texts;
    if (auto error = process.LoadState(request->fileName, texts))
        return fail(FileOrValueError, error->message());
    const bool looksLikeSavestate = process.loadedFile().looksLikeSavestate();
    if (request->command == CliRequest::Command::Set) {
        if (!looksLikeSavestate && !request->force)
            return fail(FileOrValueError, printable(request->fileName) +
                                              ": does not start like a Zsnes savestate, so nothing was written; "
                                              "give --force to write into it anyway");
        // Boxes not named keep the text they were loaded with; txtGold=5 replaces that one entry.
        for (const auto &[field, text] : request->edits)
            texts[field] = text;
        SaveConsent consent;
        consent.writeNonSavestate = request->force;
        const SaveResult saved = process.SaveState(request->fileName, texts, request->fillGroups, consent);
        if (const auto &error = saved.refusal) {
            // A second run loads the file afresh, so the same edits then go into its new content.
            const bool rerun = error->kind == ErrorKind::ChangedSinceLoad;
            return fail(FileOrValueError,
                        error->message() + (rerun ? "; run the command again to edit its new version" : ""));
        }
        for (const StateError &warning : saved.warnings)
            tell(warning.message());
        // What the save wrote, even when another program wrote the file again since.
        if (!print(boxLines(texts))) {
            // Taken at once, before a later call can replace errno.
            const std::string reason = systemReason(std::error_code(errno, std::generic_category()));
            // The save can succeed without writing, and then status 1 still truly says that
            // nothing was written.
            if (!saved.written)
                return fail(FileOrValueError, "cannot write the output: " + reason);
            return fail(SavedWithWarning,
                        printable(request->fileName) + ": was saved, but its values could not be printed: " + reason);
        }
        // The warnings are already told; here they only turn the status from 0 into 3.
        return saved.warnings.empty() ? Success : SavedWithWarning;
    }
    // Unlike set, show carries on with such a file: it warns, prints the values and still ends
    // with 0.
    if (!looksLikeSavestate)
        tell(printable(request->fileName) +
             ": does not start like a Zsnes savestate, so the values below may mean nothing");
    if (!print(boxLines(texts)))
        return fail(FileOrValueError, "cannot write the output: " + systemReason(std::error_code(errno, std::generic_category())));
    return Success;
}
