/*
 * Leads the user through loading, reloading and saving a file, and tells of changes made to it
 * from outside. A command asks its questions first, then lets process_ do the file work, and shows
 * the outcome through the window. The boxes hold the edits, and they are compared with the loaded
 * head to see whether anything would be lost. Counts of open boxes and running commands hold back
 * notices from the watch, so that none interrupts a question or a save.
 */
#include "conversation.h"

#include "form/form.h"

#include <algorithm>
#include <utility>

namespace conversation {

namespace {

std::string said(const char *sentence, const std::string &argument)
{
    return savestate::fillIn(sentence, {argument});
}

}  // namespace

// Brackets a command: a notice from the watch that came while one of its
// boxes was open is told when the outermost command is done.
class Conversation::Command {
public:
    explicit Command(Conversation &conversation) : conversation_(conversation) { ++conversation_.commandsRunning_; }
    ~Command()
    {
        // The count is already 0 here, so outsideChange() does not hold the notice again. The flag
        // is cleared before the call: a notice arriving while that call shows its box sets it
        // anew, and the call's own Command delivers it.
        if (--conversation_.commandsRunning_ == 0 && std::exchange(conversation_.noticeHeld_, false))
            conversation_.outsideChange();
    }
    // A copy would lower the count a second time for a single raise.
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;

private:
    Conversation &conversation_;
};

// Shows the window as busy for one scope. Where it is used, an inner block ends it before any box
// opens.
class Conversation::Busy {
public:
    explicit Busy(Window &window) : window_(window) { window_.busy(true); }
    ~Busy() { window_.busy(false); }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    Window &window_;
};

Conversation::Conversation(Window &window, savestate::Translate translate)
    : window_(window), translate_(std::move(translate))
{
    process_.keepVersionWhole();
}

bool Conversation::ask(const std::string &question)
{
    // While this count is above 0, outsideChange() only notes that it was called, so no notice
    // opens on top of the question.
    ++boxesOpen_;
    const bool yes = window_.ask(question);
    --boxesOpen_;
    return yes;
}

void Conversation::tell(const std::string &text)
{
    ++boxesOpen_;
    window_.tell(text);
    --boxesOpen_;
}

std::string Conversation::shownName() const
{
    return savestate::printable(process_.loadedFile().name());
}

// Edits a save would write are never thrown away unasked.
bool Conversation::mayDiscardEdits()
{
    return !wouldChange() || ask(said(form::says::discardChanges, shownName()));
}

void Conversation::load()
{
    const Command command(*this);
    if (!mayDiscardEdits())
        return;
    ++boxesOpen_;
    const std::string fileName = window_.chooseFile();
    --boxesOpen_;
    // An empty name makes openNow() return at once, with the loaded file and the boxes left as
    // they are.
    openNow(fileName);
}

void Conversation::open(const std::string &fileName)
{
    const Command command(*this);
    if (!fileName.empty() && mayDiscardEdits())
        openNow(fileName);
}

void Conversation::reload()
{
    const Command command(*this);
    if (process_.loadedFile().isLoaded() && mayDiscardEdits())
        openNow(process_.loadedFile().name());
}

// Does not ask about unsaved edits, so the caller has to settle that first. When the load fails,
// the boxes are not refilled and the watch is not moved.
void Conversation::openNow(const std::string &fileName)
{
    if (fileName.empty())
        return;
    savestate::FieldTexts texts;
    std::optional<savestate::StateError> error;
    {
        const Busy busy(window_);
        error = process_.LoadState(fileName, texts);
    }
    if (error) {
        tell(said(form::says::notLoaded, error->message(translate_)));
        return;
    }
    // The file has just been read, so if it vanishes later that is news again.
    goneTold_ = false;
    window_.showFileTexts(texts);
    window_.watch(fileName);
    if (!process_.loadedFile().looksLikeSavestate())
        tell(said(form::says::notASavestate, shownName()));
}

void Conversation::save()
{
    const Command command(*this);
    const savestate::LoadedFile &loaded = process_.loadedFile();
    if (!loaded.isLoaded())
        return;
    // Each consent is set only after a yes to its own question; a no to any of them leaves before
    // anything is written.
    savestate::SaveConsent consent;
    if (loaded.changedOnDisk()) {
        process_.takeChangeOnDisk();  // the question tells of it: no notice besides
        if (!ask(said(form::says::overwriteChanged, shownName())))
            return;
        consent.overwriteChanged = true;
    }
    if (!loaded.looksLikeSavestate()) {
        if (!ask(said(form::says::writeNonSavestate, shownName())))
            return;
        consent.writeNonSavestate = true;
    }
    // A file another program deleted or moved is written again, when the
    // user agrees, from the version loaded.
    const bool writeAgain = process_.canWriteAgain() && !savestate::stampOf(loaded.name());
    if (writeAgain && !ask(said(form::says::writeAgain, shownName())))
        return;
    savestate::FieldTexts texts = window_.boxTexts();
    savestate::SaveResult saved;
    {
        // writeAgain() is not given the consents, only the texts and the ticked groups.
        const Busy busy(window_);
        saved = writeAgain ? process_.writeAgain(texts, window_.tickedFills())
                           : process_.SaveState(loaded.name(), texts, window_.tickedFills(), consent);
    }
    // Returning here skips showFileTexts(), so the user's input stays in the boxes to be
    // corrected.
    if (const auto &refusal = saved.refusal) {
        tell(said(form::says::notSaved, describe(*refusal)));
        if (refusal->isValueError())
            window_.focusBox(refusal->box);
        return;
    }
    window_.showFileTexts(texts);
    window_.watch(loaded.name());
    if (writeAgain) {
        goneTold_ = false;
        tell(said(form::says::writtenAgain, shownName()));
    }
    tellSaveWarnings(saved.warnings);
}

// A save that wrote the file but met trouble afterwards. When another
// program wrote the file right after, the boxes show its version.
void Conversation::tellSaveWarnings(const std::vector<savestate::StateError> &warnings)
{
    if (warnings.empty())
        return;
    const bool overtaken = std::ranges::any_of(warnings, [](const savestate::StateError &warning) {
        return warning.kind == savestate::ErrorKind::ChangedAfterSave;
    });
    // No question about edits is needed, since they have just been saved. This comes before the
    // warnings are told, so the boxes already show the other version by then.
    if (overtaken)
        openNow(process_.loadedFile().name());
    std::string told;
    for (const savestate::StateError &warning : warnings)
        told += (told.empty() ? "" : "\n\n") + describe(warning);
    // All warnings share one box, with a blank line between them; their number only picks the
    // sentence around them.
    tell(said(warnings.size() == 1 ? form::says::savedWithWarning : form::says::savedWithWarnings, told));
}

void Conversation::about()
{
    const Command command(*this);
    std::string text;
    for (const std::string &line : form::aboutLines())
        text += (text.empty() ? "" : "\r\n") + line;
    ++boxesOpen_;
    window_.inform(form::aboutTitle(), text);
    --boxesOpen_;
}

void Conversation::outsideChange()
{
    // Several notices held back become one, because only a flag is kept. The file's state is
    // looked at when the notice is finally told, not when it came.
    if (boxesOpen_ > 0 || commandsRunning_ > 0) {
        noticeHeld_ = true;
        return;
    }
    const savestate::LoadedFile &loaded = process_.loadedFile();
    if (!loaded.isLoaded())
        return;
    // Has to come after the check above, which would otherwise count this very command and hold
    // every notice.
    const Command command(*this);
    if (!savestate::stampOf(loaded.name())) {
        // exchange gives the old value, so only the first notice of a missing file opens a box. A
        // load, a writing again or the file's return clears the flag.
        if (!std::exchange(goneTold_, true))
            tell(said(form::says::deletedOnDisk, shownName()));
        return;
    }
    goneTold_ = false;
    if (process_.takeChangeOnDisk())
        tell(said(form::says::changedOnDisk, shownName()));
}

bool Conversation::wouldChange() const
{
    const savestate::LoadedFile &loaded = process_.loadedFile();
    // With no file loaded the && stops before head() is read, and there is nothing to lose.
    return loaded.isLoaded() && savestate::saveWouldChange(loaded.head(), window_.boxTexts(), window_.tickedFills());
}

// Works from the ticked groups alone, whatever the boxes hold; without a loaded file it gives
// default groups.
savestate::FillGroups Conversation::pendingFills() const
{
    const savestate::LoadedFile &loaded = process_.loadedFile();
    return loaded.isLoaded() ? savestate::fillsThatWouldWrite(loaded.head(), window_.tickedFills())
                             : savestate::FillGroups();
}

// Names a refused box as the user sees it: "Dog: Level: 256 is not between 0 and 255".
std::string Conversation::describe(const savestate::StateError &error) const
{
    // error.box is used only for value errors, here as in save(); other errors bring their whole
    // message.
    if (!error.isValueError())
        return error.message(translate_);
    return form::refusedBoxText(error.box, error.reason(translate_));
}

}  // namespace conversation
