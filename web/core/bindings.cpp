// The core as the page sees it: a small C interface over the savestate
// rules and the form's design. Strings go in and out as UTF-8; the bytes of
// a file go through one input and one output buffer owned here. Every call
// runs to its end before the next, on the page's one thread.
#include "design.h"

#include "savestate/edit.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>

using namespace savestate;

namespace {

Bytes input;            // the file's bytes a load or save starts from
Bytes output;           // what a save makes of them
FieldTexts texts;       // every box, in the order of fields()
std::string message;    // the last error or tooltip, worded
std::string errorBox;   // the box a refused save names, if any

enum LoadResult { LoadFailed = 0, LoadedSavestate = 1, LoadedOtherFile = 2 };
enum SaveResult { SaveFailed = 0, SaveChanged = 1, SaveUnchanged = 2, SaveNeedsConsent = 3 };

bool holdsHead(const std::string &fileName)
{
    if (std::int64_t(input.size()) >= stateHeadSize)
        return true;
    StateError error = StateError::aboutFile(ErrorKind::TooShort, fileName);
    error.size = std::int64_t(input.size());
    message = error.message();
    return false;
}

// The fill groups of the bits the page passes (those of the design's fillGroups).
FillGroups chosenGroups(unsigned bits)
{
    FillGroups chosen;
    for (const FillGroupName &entry : fillGroupNames()) {
        if (bits & unsigned(entry.group))
            chosen |= entry.group;
    }
    return chosen;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char *vt_design()
{
    static const std::string json = web::designJson();
    return json.c_str();
}

// Makes room for a file of size bytes and returns where to put them.
EMSCRIPTEN_KEEPALIVE std::uint8_t *vt_input(std::size_t size)
{
    input.assign(size, 0);
    return input.data();
}

// Sets every box from the bytes in the input buffer.
EMSCRIPTEN_KEEPALIVE int vt_load(const char *fileName)
{
    if (!holdsHead(fileName))
        return LoadFailed;
    readFieldTexts(input, texts);
    return looksLikeSavestate(input) ? LoadedSavestate : LoadedOtherFile;
}

EMSCRIPTEN_KEEPALIVE const char *vt_text(int field)
{
    return texts[std::size_t(field)].c_str();
}

EMSCRIPTEN_KEEPALIVE void vt_setText(int field, const char *text)
{
    texts[std::size_t(field)] = text;
}

// Writes the boxes and the fill ranges of groups into a copy of the input
// buffer. The boxes are checked first; a file that does not start like a
// savestate is written only with consent. On success the boxes show what
// the new bytes hold.
EMSCRIPTEN_KEEPALIVE int vt_save(const char *fileName, unsigned groups, int writeNonSavestate)
{
    message.clear();
    errorBox.clear();
    if (!holdsHead(fileName))
        return SaveFailed;
    output = input;
    const std::span<std::uint8_t> head(output.data(), std::size_t(stateHeadSize));
    if (auto error = writeFieldTexts(texts, chosenGroups(groups), head)) {
        message = web::describeSaveError(*error);
        errorBox = error->box;
        return SaveFailed;
    }
    if (!looksLikeSavestate(input) && !writeNonSavestate)
        return SaveNeedsConsent;
    readFieldTexts(output, texts);
    return output == input ? SaveUnchanged : SaveChanged;
}

// Whether a save of the boxes and the fill groups into the head in the
// input buffer would change it (a box a save refuses counts as a change).
EMSCRIPTEN_KEEPALIVE int vt_saveWouldChange(unsigned groups)
{
    if (std::int64_t(input.size()) < stateHeadSize)
        return 0;
    return saveWouldChange(input, texts, chosenGroups(groups)) ? 1 : 0;
}

// The fill groups a save would write something with into that head.
EMSCRIPTEN_KEEPALIVE unsigned vt_fillsThatWouldWrite(unsigned groups)
{
    if (std::int64_t(input.size()) < stateHeadSize)
        return 0;
    return fillsThatWouldWrite(input, chosenGroups(groups)).toInt();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t *vt_outputData() { return output.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t vt_outputSize() { return output.size(); }

// Whether a save stores a box's text as it reads; vt_message() says why not.
EMSCRIPTEN_KEEPALIVE int vt_reading(int field, const char *text)
{
    const BoxReading reading = readingOf(fields()[std::size_t(field)].kind, text);
    message = reading.explanation;
    return reading.storedAsItReads ? 1 : 0;
}

// Text as a one-line message shows it: line breaks and other control
// characters written as escapes.
EMSCRIPTEN_KEEPALIVE const char *vt_printable(const char *text)
{
    static std::string shown;
    shown = printable(text);
    return shown.c_str();
}

EMSCRIPTEN_KEEPALIVE const char *vt_message() { return message.c_str(); }
EMSCRIPTEN_KEEPALIVE const char *vt_errorBox() { return errorBox.c_str(); }

}  // extern "C"
