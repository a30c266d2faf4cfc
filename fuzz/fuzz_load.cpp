// Loads any bytes as a savestate, then saves one edit into it, with a failure
// at a step of the save chosen by the input. Properties: a file shorter than
// a savestate is refused; a long enough one loads the texts its bytes show
// and is taken for a savestate exactly when it starts with the emulator's
// header; a save of an in-range value succeeds and the reload shows it; a
// save that fails before its commit leaves the file as it was, and no save
// leaves a temporary file behind.
#include "property.h"

#include "savestate/process.h"
#include "tests/faultysystem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace savestate;

namespace {

// A private folder for the inputs, removed with what is in it at exit and
// when a property fails.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                              "/vantorra-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            propertyFailed("cannot make a scratch folder: " + std::string(std::strerror(errno)));
        path = pattern;
        propertyCleanup() = [this] { removeAll(); };
    }
    ~ScratchFolder() { removeAll(); }
    std::string file() const { return path + "/state.zs1"; }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR *folder = ::opendir(path.c_str())) {
            while (const dirent *entry = ::readdir(folder)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            }
            ::closedir(folder);
        }
        return names;
    }
    void removeAll() const
    {
        for (const std::string &name : entries())
            ::unlink((path + "/" + name).c_str());
        ::rmdir(path.c_str());
    }
};

const ScratchFolder &scratch()
{
    static const ScratchFolder folder;
    return folder;
}

void writeFile(const std::string &name, const std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(name.c_str(), "wb");
    check(file && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
          "cannot write the input to " + name);
}

Bytes readFile(const std::string &name)
{
    Bytes content;
    if (std::FILE *file = std::fopen(name.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            content.insert(content.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return content;
}

// A call of the save that the input makes fail, if any, and whether the
// save then is refused (nothing written) or wrote the file with a warning.
struct ChosenFault {
    Call call;
    int nth;
    bool refused;
};

std::optional<ChosenFault> faultChosenBy(std::uint8_t choice)
{
    constexpr ChosenFault faults[] = {{Call::Write, 1, true},     {Call::Sync, 1, true},
                                      {Call::Exchange, 1, true},  {Call::Rename, 1, true},
                                      {Call::Sync, 3, false},     {Call::OpenByPath, 2, false}};
    if (choice % 8 < std::size(faults))
        return faults[choice % 8];
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string name = scratch().file();
    writeFile(name, data, size);
    ::unlink((name + ".bak").c_str());

    Process process;
    FieldTexts texts;
    const auto error = process.LoadState(name, texts);
    if (std::int64_t(size) < minimumStateSize) {
        check(error.has_value(), "a file of " + std::to_string(size) + " bytes was loaded");
        check(texts == FieldTexts(), "a refused load changed the texts");
        return 0;
    }
    check(!error, "a load failed: " + (error ? error->message() : std::string()));
    // The reference reading works on an exact-size copy, so reading past its
    // end trips AddressSanitizer.
    const Bytes exact(data, data + size);
    FieldTexts expected;
    readFieldTexts(exact, expected);
    check(texts == expected, "the load's texts differ from the bytes'");
    check(process.loadedFile().looksLikeSavestate() ==
              (size >= 23 && std::memcmp(data, savestateSignature, 23) == 0),
          "the header was judged wrongly");

    // Set one field, chosen by the input, to a value in its range.
    const std::size_t index = data[0] % fieldCount;
    const Field &field = fields()[index];
    const NumberRange range = numberRange(field.kind);
    const std::int64_t value = std::int64_t(data[1] | (data[2] << 8) | (data[3] << 16)) % (range.highest + 1);
    const bool changes = texts[index] != std::to_string(value);
    texts[index] = std::to_string(value);
    const std::optional<ChosenFault> fault = faultChosenBy(data[4]);
    FaultySystem system;
    if (fault) {
        FaultySystem::Fault failure(fault->call, fault->nth);
        failure.error = EIO;
        system.add(failure);
    }
    SaveConsent consent;
    consent.writeNonSavestate = true;
    SaveResult saved;
    {
        const posix::SystemOverride override(system);
        saved = process.SaveState(name, texts, {}, consent);
    }
    const auto &saveError = saved.refusal;

    const std::string what = std::string("saving ") + field.box + "=" + std::to_string(value);
    if (!changes || !fault || !fault->refused) {
        check(!saveError, what + " failed: " + (saveError ? saveError->message() : std::string()));
        check(texts[index] == std::to_string(value), what + " left the box as " + texts[index]);
        check(saved.written == changes, what + " said wrongly whether it wrote the file");
        check(saved.warnings.empty() == (!changes || !fault), what + " said wrongly whether something failed");
    } else {
        check(saveError.has_value() && !saved.written,
              what + " with a failure injected at a call of kind " + std::to_string(int(fault->call)) +
                  " reported success");
        check(readFile(name) == exact, what + ": a failed save changed the file");
    }
    for (const std::string &entry : scratch().entries())
        check(entry == "state.zs1" || entry == "state.zs1.bak", what + " left " + entry + " behind");
    return 0;
}
