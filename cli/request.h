#pragma once

#include "savestate/fieldmap.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What a command line asks for, once it has been checked.
struct CliRequest {
    enum class Command { Show, Set, Help, Version };
    Command command = Command::Show;
    std::string fileName;
    // For "set": the place of each box in savestate::fields() and its new text.
    std::vector<std::pair<std::size_t, std::string>> edits;
    savestate::FillGroups fillGroups;
    bool force = false;  // write into a file that does not look like a savestate
};

// Checks the arguments after the program's name. On a usage error returns
// nothing and sets usageError.
std::optional<CliRequest> parseCliRequest(std::span<const std::string> arguments, std::string *usageError);

// What --help prints.
std::string cliHelp();
