#pragma once

#include "conversions.h"
#include "fieldmap.h"
#include "loadedfile.h"
#include "statefile.h"
#include "stateerror.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace savestate {

// The text of every box, keyed by box name ("txtPetals", "txtHPL(1)", ...).
using FieldTexts = QMap<QString, QString>;

// What the user has agreed to for one save.
struct SaveConsent {
    // Overwrite the file although another program wrote it since it was
    // loaded; its version then becomes the backup.
    bool overwriteChanged = false;
    // Write into a file that does not start like a savestate.
    bool writeNonSavestate = false;
};

// Loads and saves savestates for one editing session.
class Process {
public:
    // Sets the text of every field's box from fileName and makes it the
    // loaded file. An empty name does nothing. On an error no text changes.
    std::optional<StateError> LoadState(const QString &fileName, FieldTexts &texts);

    // Writes every box into fileName, then the fill ranges of the chosen
    // groups, then sets every box to what the file now holds. Every box is
    // checked before anything is written; on an error the file is unchanged.
    // The save is built from one read of the file, and refused (unless the
    // consent says otherwise) when that is not the version loaded or when the
    // file does not look like a savestate. A save that changes no byte writes
    // nothing. The first save of a version this session did not write keeps
    // that version as fileName + ".bak". An empty name does nothing.
    std::optional<StateError> SaveState(const QString &fileName, FieldTexts &texts, FillGroups groups,
                                        SaveConsent consent = {});

    const LoadedFile &loadedFile() const { return loaded_; }
    // For a watcher of the loaded file; see LoadedFile::takeChangeOnDisk.
    bool takeChangeOnDisk() { return loaded_.takeChangeOnDisk(); }

    // Lets tests act at, or make fail, each step of a save.
    void setFaultInjector(FaultInjector fault) { fault_ = std::move(fault); }

private:
    LoadedFile loaded_;
    FaultInjector fault_;
};

// Store a box's number into a savestate held in memory. Each returns false,
// and changes nothing, when the rounded number is outside the field's range.
bool PutWord(QByteArray &state, std::int64_t offset, double number);
bool PutTriple(QByteArray &state, std::int64_t offset, double number);
bool putField(QByteArray &state, const Field &field, double number);

// Applies one fill range to a savestate held in memory.
void putFill(QByteArray &state, const FillRange &range);

// Sets the box texts for a savestate's head (its first stateHeadSize bytes
// or more) into texts.
void readFieldTexts(const QByteArray &state, FieldTexts &texts);

}  // namespace savestate
