// What killed saves left beside the savestate and its backup.
#include "save.h"

#include "system.h"

#include <sys/file.h>

namespace savestate::posix {

namespace {

// Whether an open file holds exactly the bytes of another, by name.
bool sameContentAs(int descriptor, const Status &status, const Folder &folder, const std::string &name)
{
    Descriptor other;
    Status otherStatus;
    bool same = false;
    return folder.openForReading(name, &other) == 0 && statusOf(other.get(), &otherStatus) == 0 &&
           otherStatus.stamp.size == status.stamp.size &&
           sameBytes(descriptor, other.get(), 0, status.stamp.size, &same) == 0 && same;
}

}  // namespace

// Every hidden file of this program's shape in the savestate's folder, then
// in the backup's where that is another, is judged by decideLeftover from
// what it is, holds and whose it is. A folder that cannot be listed keeps
// its leftovers; the save goes on.
void Save::handleLeftovers(bool *keepBackup)
{
    // The version read is untouched since it was opened: its mark is the one it had then.
    const std::optional<std::string> savestateMark = version_.ownMarkToken();
    std::vector<const Folder *> folders{&folders_.file()};
    if (!folders_.backup().isSameFolderAs(folders_.file()))
        folders.push_back(&folders_.backup());
    for (const Folder *folder : folders) {
        std::vector<std::string> names;
        if (folder->names(&names) != 0)
            continue;
        for (const std::string &name : names) {
            if (const std::optional<HiddenName> hidden = parseHiddenName(name))
                handleLeftover(*folder, name, *hidden, savestateMark, keepBackup);
        }
    }
}

void Save::handleLeftover(const Folder &folder, const std::string &name, const HiddenName &hidden,
                          const std::optional<std::string> &savestateMark, bool *keepBackup)
{
    const bool inFileFolder = &folder == &folders_.file();
    LeftoverFacts facts;
    facts.name = hidden;
    facts.isSavestateItself = inFileFolder && name == folders_.name();
    facts.belongsToSavestate = inFileFolder && hidden.tag == tagOf(folders_.name());
    facts.belongsToBackup = &folder == &folders_.backup() && hidden.tag == tagOf(folders_.backupName);
    Descriptor leftover;
    Status status;
    if (facts.isSavestateItself || folder.openForReading(name, &leftover) != 0 ||
        statusOf(leftover.get(), &status) != 0)
        return;
    const unsigned user = system().geteuid();
    facts.othersFile = status.owner != version_.status.owner && status.owner != user;
    // A running save holds a lock on its files; a killed one held it no longer.
    facts.heldByRunningSave = system().flock(leftover.get(), LOCK_EX | LOCK_NB) != 0;
    facts.secondNameOfSavestate = status.sameFileAs(read_.status);
    facts.markToken = ownMarkToken(leftover.get(), status);
    facts.savestateMark = savestateMark;
    if (facts.belongsToSavestate || facts.belongsToBackup)
        facts.sameContentAsSavestate = sameContentAs(leftover.get(), status, folders_.file(), folders_.name());
    if (facts.belongsToBackup)
        facts.sameContentAsBackup = sameContentAs(leftover.get(), status, folders_.backup(), folders_.backupName);

    switch (decideLeftover(facts)) {
    case LeftoverAction::Keep: break;
    case LeftoverAction::Remove:
        if (folder.removeIfHolds(name, status, true) == 0 && facts.secondNameOfSavestate)
            rebaseline();
        break;
    case LeftoverAction::MakeBackup:
        if (moveToBackup(name, status) == 0)
            *keepBackup = false;  // the savestate is that save's write; its backup is in place now
        break;
    }
}

}  // namespace savestate::posix
