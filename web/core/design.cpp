/*
 * Turns the form's design into one JSON text for the page, and words the errors of a refused save.
 * designJson() walks the window parts, menu, fonts, fields and pages in turn and feeds them to a
 * Json writer, which places the commas and escapes the strings. Field positions and fill group
 * bits go out as numbers, and the page hands such numbers back to the C interface when it reads a
 * box or asks for a save. The only state is inside the local writer, so each call builds the text
 * afresh.
 */
#include "design.h"

#include "form/form.h"
#include "savestate/fieldmap.h"

#include <cstdio>
#include <string_view>

using namespace savestate;

namespace web {

namespace {

// Finds the group whose check box has this control name. 0 means the control fills nothing, and
// designJson() then leaves out its "fillGroup" key.
unsigned fillGroupOf(std::string_view checkBox)
{
    for (const form::FillChoice &choice : form::fillChoices()) {
        if (checkBox == choice.checkBox)
            return unsigned(choice.group);
    }
    return 0;
}

// Appends JSON piece by piece, each call returning the writer so that calls chain.
// open('{').key("a").number(1).key("b").number(2).close('}') gives {"a":1,"b":2}. Nesting is not
// tracked: the caller must close with the matching bracket and follow each key with exactly one
// value.
class Json {
public:
    Json &raw(std::string_view text)
    {
        out_ += text;
        return *this;
    }
    // Writes the quoted string with no comma before it, as key() and text() have already dealt
    // with that. Calling it directly for a value would leave the comma state untouched.
    Json &string(std::string_view text)
    {
        out_ += '"';
        for (const char c : text) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                    out_ += escape;
                } else {
                    out_ += c;
                }
            }
        }
        out_ += '"';
        return *this;
    }
    Json &key(std::string_view name)
    {
        comma();
        string(name);
        out_ += ':';
        // The value after the colon must not get a comma, so the writer counts as fresh again.
        fresh_ = true;
        return *this;
    }
    Json &number(long long value)
    {
        comma();
        out_ += std::to_string(value);
        return *this;
    }
    Json &real(double value)
    {
        comma();
        char text[32];
        // 17 significant digits are enough to read back the very same double, at the price of
        // longer text: 0.1 goes out as 0.10000000000000001. The value must be finite, since JSON
        // has no form for infinity or NaN.
        std::snprintf(text, sizeof text, "%.17g", value);
        out_ += text;
        return *this;
    }
    Json &text(std::string_view value)
    {
        comma();
        return string(value);
    }
    Json &open(char bracket)
    {
        comma();
        out_ += bracket;
        fresh_ = true;
        return *this;
    }
    Json &close(char bracket)
    {
        out_ += bracket;
        // The closed object or array is itself an element of what surrounds it, so whatever
        // follows needs a comma, even when the closed one was empty.
        fresh_ = false;
        return *this;
    }
    Json &colour(const form::Rgb &c)
    {
        open('[').number(c.red).number(c.green).number(c.blue);
        return close(']');
    }
    Json &rect(const form::Rect &r)
    {
        // The page gets a bare array, so the order left, top, width, height is part of the format.
        open('[').number(r.left).number(r.top).number(r.width).number(r.height);
        return close(']');
    }
    const std::string &result() const { return out_; }

private:
    void comma()
    {
        if (!fresh_)
            out_ += ',';
        fresh_ = false;
    }
    std::string out_;
    // True at the start, after an opening bracket and after a key: the places where the next item
    // takes no comma.
    bool fresh_ = true;
};

// The page's boxes are black on white, as the window's are.
constexpr form::Rgb boxBase{255, 255, 255};
constexpr form::Rgb boxText{0, 0, 0};

// These words are part of the format the page reads. A value outside the cases gives an empty
// string.
const char *kindName(form::ControlKind kind)
{
    switch (kind) {
    case form::ControlKind::Frame: return "frame";
    case form::ControlKind::CheckBox: return "checkbox";
    case form::ControlKind::Label: return "label";
    case form::ControlKind::TextBox: return "textbox";
    }
    return "";
}

const char *fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Byte: return "byte";
    case FieldKind::Word: return "word";
    case FieldKind::Triple: return "triple";
    }
    return "";
}

}  // namespace

std::string designJson()
{
    const form::WindowParts &window = form::windowParts();
    Json json;
    json.open('{');
    json.key("title").text(window.title);
    json.key("clientArea").rect(window.clientArea);
    json.key("tabStrip").rect(window.tabStrip);
    json.key("pane").rect(window.pane);
    json.key("windowFont").text(window.windowFont).key("paneFont").text(window.paneFont);
    json.key("fontPoints").real(window.fontPoints);
    json.key("twipsPerPixel").number(form::twipsPerPixel);
    json.key("stateHeadSize").number(stateHeadSize);
    json.key("openFilter").text(form::openFilter());
    json.key("aboutTitle").text(form::aboutTitle());
    json.key("aboutLines").open('[');
    for (const std::string &line : form::aboutLines())
        json.text(line);
    json.close(']');
    json.key("boxColours").open('{');
    json.key("base").colour(boxBase).key("text").colour(boxText);
    // The mark's colour is worked out from the two box colours, so it follows a change to either.
    json.key("mark").colour(form::markTint(boxBase, boxText));
    json.close('}');
    json.key("says").open('{');
    json.key("discardChanges").text(form::says::discardChanges);
    json.key("fillPending").text(form::says::fillPending);
    json.close('}');
    json.key("menu").open('[');
    for (const form::MenuItem &item : form::menuItemsOf(form::FrontEnd::Page)) {
        json.open('{');
        json.key("name").text(item.name).key("caption").text(item.caption);
        json.key("shortcut").text(item.shortcut).key("menu").text(item.menu);
        json.close('}');
    }
    json.close(']');
    json.key("slotExtensions").open('[');
    for (const std::string &extension : form::slotExtensions())
        json.text(extension);
    json.close(']');
    json.key("faces").open('{');
    for (const std::string &family : {window.windowFont, window.paneFont}) {
        json.key(family).open('[');
        for (const form::Face &face : form::facesFor(family, form::System::Web)) {
            json.open('{');
            json.key("family").text(face.family).key("letterSpacing").real(face.letterSpacing);
            json.close('}');
        }
        json.close(']');
    }
    json.close('}');
    json.key("fillGroups").open('[');
    for (const FillGroupName &entry : fillGroupNames()) {
        json.open('{');
        json.key("name").text(entry.name).key("bit").number(unsigned(entry.group));
        json.close('}');
    }
    json.close(']');
    // The order is that of fields(), which the C interface also uses for its field numbers, so a
    // position in this array can be passed to vt_text() or vt_setText().
    json.key("fields").open('[');
    for (const Field &field : fields()) {
        json.open('{');
        json.key("box").text(field.box).key("label").text(field.label).key("kind").text(fieldKindName(field.kind));
        json.close('}');
    }
    json.close(']');
    json.key("pages").open('[');
    for (int page = 0; page < form::pageCount; ++page) {
        const form::Page &shown = form::pages()[std::size_t(page)];
        json.open('{');
        json.key("paneName").text(shown.paneName).key("tabCaption").text(shown.tabCaption);
        json.key("tabImage").text(shown.tabImage);
        json.key("focusOrder").open('[');
        for (const std::string &name : form::pageFocusOrder(page))
            json.text(name);
        json.close(']');
        json.key("controls").open('[');
        for (const form::Control &control : form::pageControls(page)) {
            json.open('{');
            json.key("kind").text(kindName(control.kind)).key("container").text(control.container);
            json.key("name").text(control.name).key("caption").text(control.caption);
            json.key("twips").rect(control.twips).key("typingLimit").number(control.typingLimit);
            // Only a control that is a field's box gets these two keys. A label or frame without
            // one simply lacks them, so 0 stays a real field number.
            if (const auto index = fieldIndex(control.name)) {
                json.key("field").number(static_cast<long long>(*index));
                json.key("accessibleName").text(form::accessibleName(control.name));
            }
            if (const unsigned group = fillGroupOf(control.name))
                json.key("fillGroup").number(group);
            json.close('}');
        }
        json.close(']');
        json.close('}');
    }
    json.close(']');
    json.close('}');
    // result() refers to text inside the local writer; returning by value copies it before the
    // writer goes.
    return json.result();
}

// A value error is worded around the box that holds the refused text; other errors bring their own
// message. vt_save() keeps the outcome for vt_message().
std::string describeSaveError(const StateError &error)
{
    return error.isValueError() ? form::refusedBoxText(error.box, error.reason()) : error.message();
}

}  // namespace web
