#pragma once

// The conversation a desktop window holds with the user about its file:
// which questions Load, Save, Reload and a change by another program ask,
// in which order, with which words; what is shown after a refusal, after a
// save with warnings and after a save another program overtook; and what
// is watched. A window supplies only the means (Window) and calls the
// commands. Standard C++ alone: the tests drive it without a window.
#include "savestate/process.h"

#include <string>

namespace conversation {

// What a window does for the conversation.
class Window {
public:
    virtual ~Window() = default;

    // A yes-or-no question, No being the default; true for Yes.
    virtual bool ask(const std::string &question) = 0;
    // A warning the user reads and closes.
    virtual void tell(const std::string &text) = 0;
    // An information box with its own title (About).
    virtual void inform(const std::string &title, const std::string &text) = 0;
    // Asks for a savestate to open; the name as the system's bytes, or
    // empty when cancelled.
    virtual std::string chooseFile() = 0;

    // The boxes' texts and the fills ticked, as a save would write them.
    virtual savestate::FieldTexts boxTexts() const = 0;
    virtual savestate::FillGroups tickedFills() const = 0;
    // Shows texts as what the loaded file holds, and what follows from it
    // (the title's mark, the pending fills).
    virtual void showFileTexts(const savestate::FieldTexts &texts) = 0;
    // Puts the focus into the box a refusal named ("txtLevel(1)").
    virtual void focusBox(const std::string &box) = 0;
    // Watches fileName for writes by other programs from now on.
    virtual void watch(const std::string &fileName) = 0;
    // The pointer says that the window is busy with the file, or no longer.
    virtual void busy(bool working) = 0;
};

class Conversation {
public:
    // translate words the core's sentences in the user's language.
    explicit Conversation(Window &window, savestate::Translate translate = {});

    // File > Load: asks before discarding edits, then for the file.
    void load();
    // A file named by a drop or the command line: asks before discarding
    // edits, then opens it.
    void open(const std::string &fileName);
    // File > Reload: the loaded file again, asking before discarding edits.
    void reload();
    // File > Save: the boxes and the ticked fills into the loaded file.
    void save();
    // File > About.
    void about();
    // The watch saw the loaded file or its folder change. Told once, and
    // never over another of this conversation's boxes: a notice that comes
    // while one is open is told once the command that opened it is done.
    void outsideChange();

    // Whether a save would change the file: the title's mark.
    bool wouldChange() const;
    // The ticked fills a save would write, which the file does not hold yet.
    savestate::FillGroups pendingFills() const;

    const savestate::LoadedFile &loadedFile() const { return process_.loadedFile(); }

private:
    class Command;
    class Busy;
    bool mayDiscardEdits();
    void openNow(const std::string &fileName);
    void tellSaveWarnings(const std::vector<savestate::StateError> &warnings);
    std::string describe(const savestate::StateError &error) const;
    std::string shownName() const;
    bool ask(const std::string &question);
    void tell(const std::string &text);

    Window &window_;
    savestate::Translate translate_;
    savestate::Process process_;
    int boxesOpen_ = 0;
    int commandsRunning_ = 0;
    bool noticeHeld_ = false;
    bool goneTold_ = false;
};

}  // namespace conversation
