#pragma once

#include "savestate/fieldmap.h"
#include "savestate/process.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a command line asks for, once it has been checked.
struct CliRequest {
    enum class Command { Show, Set };
    Command command = Command::Show;
    QString fileName;
    savestate::FieldTexts edits;  // box name -> new text, for "set"
    savestate::FillGroups fillGroups;
    bool force = false;  // write into a file that does not look like a savestate
};

// Checks the positional arguments (command, FILE, BOX=TEXT ...) and the
// --fill values and --force. On a usage error returns nothing and sets usageError.
std::optional<CliRequest> parseCliRequest(const QStringList &positional, const QStringList &fillValues,
                                          bool force, QString *usageError);
