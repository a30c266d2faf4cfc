// What killed saves left beside a savestate on Windows.
#include "save.h"

#include "system.h"
#include "text.h"

#include <algorithm>

namespace savestate::windows {

std::optional<std::string> markTokenOf(const std::wstring &path, const Identity &identity, const Bytes &content)
{
    const std::optional<EditorMark> mark = readMark(path);
    const std::size_t headSize = std::min(content.size(), std::size_t(stateHeadSize));
    if (!mark || mark->inPlace ||
        !mark->names(identity.stamp.size, identity.stamp.modifiedNs, hashOf(std::span(content).first(headSize))))
        return std::nullopt;
    return mark->token;
}

// A savestate that is missing because a save was cut off inside its
// commit (ReplaceFileW moves the file away before it moves the new one in):
// the refusal says where its last version is, the old version the save
// kept under a hidden name, or else the new content.
StateError withLastVersion(StateError error, const std::wstring &path)
{
    if (error.kind != ErrorKind::NotFound)
        return error;
    for (const Leftover &leftover : leftoversOf(folderOf(path), lastPartOf(path))) {
        const bool newContent = leftover.hidden.role == HiddenName::Unfinished;
        if (leftover.hidden.role == HiddenName::OldVersion || (newContent && error.backupName.empty()))
            error.backupName = utf8Of(leftover.name);
    }
    return error;
}

// What killed saves of this file left, judged by decideLeftover: a new
// content never committed goes; an old version becomes FILE.bak when FILE
// is proven to be the killed save's write (by its mark, or, on volumes
// without marks, by holding the same bytes past the head), and then FILE is
// not backed up over it; this program's own swapped-out write goes; anything
// else stays. Leftovers of other savestates stay for their own saves.
void Save::takeLeftovers(bool *keepBackup) const
{
    const bool marksKept = keepsNamedStreams(version_.file.get());
    const std::optional<std::string> savestateMark = markTokenOf(version_.path, version_.identity, version_.head);
    const std::vector<Leftover> leftovers = leftoversOf(folder_, name_);
    // Without marks: which leftovers the savestate was made from, and so the
    // token of the killed save that made it.
    std::vector<bool> madeFrom(leftovers.size());
    std::optional<std::string> madeBy;
    for (std::size_t i = 0; i < leftovers.size() && !marksKept; ++i) {
        if (leftovers[i].hidden.role == HiddenName::OlderBackup)
            continue;
        madeFrom[i] = isPredecessor(inFolder(leftovers[i].name));
        if (madeFrom[i] && leftovers[i].hidden.role == HiddenName::OldVersion)
            madeBy = leftovers[i].hidden.token;
    }
    for (std::size_t i = 0; i < leftovers.size(); ++i) {
        const Leftover &leftover = leftovers[i];
        const std::wstring path = inFolder(leftover.name);
        Handle file;
        Identity identity;
        // A sharing violation: a running save of this file holds it (openHeld), and keeps it.
        if (openSharedOnce(path, GENERIC_READ | DELETE | FILE_READ_ATTRIBUTES, &file) != 0 ||
            identityOf(file.get(), &identity) != 0 || (identity.attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        LeftoverFacts facts;
        facts.name = leftover.hidden;
        facts.isSavestateItself = leftover.name == name_;
        facts.belongsToSavestate = true;
        facts.secondNameOfSavestate = identity.stamp.inode == version_.identity.stamp.inode;
        facts.markToken = markTokenOf(path, identity, contentOf(file.get(), 0));
        facts.savestateMark = savestateMark;
        facts.savestateMadeFromItWithoutMarks =
            leftover.hidden.role == HiddenName::OlderBackup ? madeBy == leftover.hidden.token : bool(madeFrom[i]);
        switch (decideLeftover(facts)) {
        case LeftoverAction::Keep: break;
        case LeftoverAction::Remove: deleteByHandle(file.get()); break;
        case LeftoverAction::MakeBackup:
            file.reset();
            if (system().moveFile(path.c_str(), backupPath().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                *keepBackup = false;
            break;
        }
    }
}

// Whether a file holds what the version read holds past its head, at the
// same size: the version a save of this file's head was made from.
bool Save::isPredecessor(const std::wstring &path) const
{
    Handle file;
    Identity identity;
    if (openShared(path, GENERIC_READ, &file) != 0 || identityOf(file.get(), &identity) != 0 ||
        identity.stamp.size != version_.identity.stamp.size || identity.stamp.inode == version_.identity.stamp.inode)
        return false;
    const std::int64_t headEnd = std::int64_t(version_.head.size());
    return sameBytesFrom(file.get(), version_.file.get(), headEnd);
}

}  // namespace savestate::windows
