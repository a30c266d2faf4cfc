#pragma once

#include "conversions.h"
#include "fieldmap.h"
#include "statefile.h"
#include "stateerror.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace savestate {

// The text of every box, keyed by box name ("txtPetals", "txtHPL(1)", ...).
using FieldTexts = QMap<QString, QString>;

// Loads and saves savestates for one editing session. It remembers which
// file it has already backed up since that file was loaded.
class Process {
public:
    // Sets the text of every field's box from fileName. An empty name does
    // nothing. On an error no text changes.
    std::optional<StateError> LoadState(const QString &fileName, FieldTexts &texts);

    // Writes every box into fileName, then the fill ranges of the chosen
    // groups, then sets every box to what the file now holds. Every box is
    // checked before anything is written; on an error the file is unchanged.
    // The first save after a load keeps the file's old content as
    // fileName + ".bak". An empty name does nothing.
    std::optional<StateError> SaveState(const QString &fileName, FieldTexts &texts, FillGroups groups);

    // Whether fileName is no longer the version this process last loaded or
    // saved (another program wrote it since). False for a file it never read
    // and for one that is gone, which a save reports by itself.
    bool ChangedOnDisk(const QString &fileName) const;

    // Lets tests make a step of the save fail.
    void setFaultInjector(FaultInjector fault) { fault_ = std::move(fault); }

private:
    QString backedUpFileName_;
    // Kept from one load or save to the next, so that saving a large file
    // does not allocate (and fault in) fresh memory every time.
    QByteArray buffer_;
    QString knownFileName_;
    FileStamp knownStamp_;
    FaultInjector fault_;
};

// Store a box's number into a savestate held in memory. Each returns false,
// and changes nothing, when the rounded number is outside the field's range.
bool PutWord(QByteArray &state, std::int64_t offset, double number);
bool PutTriple(QByteArray &state, std::int64_t offset, double number);
bool PutField(QByteArray &state, const Field &field, double number);

// Applies one fill range to a savestate held in memory.
void PutFill(QByteArray &state, const FillRange &range);

// The box texts for a savestate's bytes (at least minimumStateSize of them).
FieldTexts FieldTextsOf(const QByteArray &state);

}  // namespace savestate
