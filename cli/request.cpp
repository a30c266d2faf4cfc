/*
 * Turns the argument list into a checked CliRequest and builds the help text. Parsing first sorts
 * the arguments into options and positionals, then reads the command, the file and the BOX=TEXT
 * edits from the positionals, and resolves the fill groups last. The first problem found ends it
 * with a single message. Box and group names come from the savestate library's tables, which the
 * help lists too. A box's name is checked here, but its text is passed on unread.
 */
#include "request.h"

using namespace savestate;

namespace {

std::string quoted(const std::string &text) { return '"' + text + '"'; }

// Each name brings its own comma, so the closing words always fit on: names x and y give "x, y,
// all or none".
std::string knownGroups()
{
    std::string known;
    for (const FillGroupName &entry : fillGroupNames())
        known += std::string(entry.name) + ", ";
    return known + "all or none";
}

// Splits "a,b,c" at its commas.
void appendSplit(const std::string &value, std::vector<std::string> &names)
{
    // start stands just past the last comma found. Empty pieces are kept: "a,,b" gives "a", an
    // empty name and "b".
    std::size_t start = 0;
    for (std::size_t comma; (comma = value.find(',', start)) != std::string::npos; start = comma + 1)
        names.push_back(value.substr(start, comma - start));
    // The piece after the last comma, or the whole value when it has none; an empty value
    // therefore adds one empty name.
    names.push_back(value.substr(start));
}

}  // namespace

// usageError must point to a string, since a refusal writes through it unchecked. On success it is
// left as it was.
std::optional<CliRequest> parseCliRequest(std::span<const std::string> arguments, std::string *usageError)
{
    // Sets the message and yields the empty result together, so each check below can refuse in one
    // return.
    auto refuse = [usageError](std::string text) {
        *usageError = std::move(text);
        return std::nullopt;
    };

    // Options may stand anywhere; "--" ends them.
    std::vector<std::string> positional, fillValues;
    bool force = false, optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // An empty argument or a lone "-" is too short to be an option and counts as positional.
        // After "--" everything does, which lets a file name begin with a dash.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help" || argument == "-?") {
            // Returns at once, so whatever follows is not checked, and a missing command does not
            // matter. An unknown option standing earlier has already been refused.
            CliRequest help;
            help.command = CliRequest::Command::Help;
            return help;
        } else if (argument == "-v" || argument == "--version") {
            CliRequest version;
            version.command = CliRequest::Command::Version;
            return version;
        } else if (argument == "--force") {
            force = true;
        } else if (argument == "--fill") {
            // The next argument is taken whatever it looks like: in "--fill --force" the second
            // word becomes a group name and force stays false.
            if (i + 1 == arguments.size())
                return refuse("--fill needs a GROUP[,GROUP...] after it");
            // Stepping i here keeps the loop from reading the value again as a positional.
            fillValues.push_back(arguments[++i]);
        } else if (argument.starts_with("--fill=")) {
            // "--fill=" is 7 characters long, so "--fill=a,b" leaves "a,b".
            fillValues.push_back(argument.substr(7));
        } else {
            return refuse("unknown option " + quoted(argument) + "; \"vantorra-cli --help\" lists the options");
        }
    }

    if (positional.empty())
        return refuse("no command given; use \"show FILE\" or \"set FILE BOX=TEXT ...\"");
    CliRequest request;
    const std::string &command = positional.front();
    if (command == "show")
        request.command = CliRequest::Command::Show;
    else if (command == "set")
        request.command = CliRequest::Command::Set;
    else
        return refuse("unknown command " + quoted(command) + "; use \"show\" or \"set\"");
    if (positional.size() < 2 || positional[1].empty())
        return refuse(command + " needs a FILE");
    request.fileName = positional[1];

    // The check for a FILE has made sure of two entries, so dropping two stays in range; "show
    // FILE" leaves an empty span.
    const std::span<const std::string> assignments = std::span(positional).subspan(2);
    if (request.command == CliRequest::Command::Show && !assignments.empty())
        return refuse("show takes only a FILE, not " + quoted(assignments.front()));
    for (const std::string &assignment : assignments) {
        // The first equals sign divides, so the text may hold more of them: "txtGold=1=2" gives
        // the text "1=2".
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            return refuse(quoted(assignment) + " is not BOX=TEXT");
        const std::string box = assignment.substr(0, equals);
        const std::optional<std::size_t> field = fieldIndex(box);
        if (!field)
            return refuse("unknown box " + quoted(box) + "; \"show\" lists the boxes");
        // Places in fields() are compared, and a second edit of one box is refused, so the order
        // of the edits never decides a value.
        for (const auto &edit : request.edits) {
            if (edit.first == *field)
                return refuse("box " + quoted(box) + " is given twice; give each box once");
        }
        // For "txtGold=" equals + 1 is the string's length, which substr allows; the box then gets
        // an empty text.
        request.edits.emplace_back(*field, assignment.substr(equals + 1));
    }

    // Looks at the raw values and not at the parsed groups, so that even "--fill none" is refused
    // for show.
    if (!fillValues.empty() && request.command == CliRequest::Command::Show)
        return refuse("--fill is for \"set\" only");
    if (force && request.command == CliRequest::Command::Show)
        return refuse("--force is for \"set\" only");
    request.force = force;
    // Repeated options add up: "--fill a,b --fill c" gives the list a, b, c.
    std::vector<std::string> groupNames;
    for (const std::string &value : fillValues)
        appendSplit(value, groupNames);
    std::string unknownGroup;
    // Runs without any --fill too, on an empty list, and what it returns then is the request's
    // fill groups.
    const std::optional<FillGroups> groups = parseFillGroups(groupNames, &unknownGroup);
    if (!groups)
        return refuse("unknown fill group " + quoted(unknownGroup) + "; use " + knownGroups());
    request.fillGroups = *groups;
    return request;
}

namespace {

// A box whose name holds parentheses, quoted as the system's own shell
// takes it: cmd keeps single quotes as part of the argument.
#ifdef _WIN32
constexpr const char *quotedLevelExample = "\"txtLevel(1)=30\"";
#else
// Unquoted parentheses are syntax to a POSIX shell, so the argument would not get through as
// typed.
constexpr const char *quotedLevelExample = "'txtLevel(1)=30'";
#endif

}  // namespace

std::string cliHelp()
{
    std::string boxes;
    for (const Field &field : fields())
        boxes += std::string("  ") + field.box + "\n";
    std::string groups;
    // The separator goes before each name but the first, so none trails; the help text adds the
    // comma that leads on to "all, or none".
    for (const FillGroupName &entry : fillGroupNames())
        groups += (groups.empty() ? "" : ", ") + std::string(entry.name);
    // Neighbouring literals are joined before any + is applied, so each + has a std::string on at
    // least one side. Keep that when adding text, as two literals cannot be added.
    return "Usage: vantorra-cli show FILE\n"
           "       vantorra-cli set FILE [BOX=TEXT ...] [--fill GROUP[,GROUP...]] [--force]\n"
           "\n"
           "Shows and edits the values of a Vantorra savestate of the Zsnes emulator.\n"
           "\n"
           "  show FILE   print every box, one \"BOX<TAB>TEXT\" a line\n"
           "  set FILE    change the boxes named, save exactly as the editor does, and\n"
           "              print what it wrote\n"
           "\n"
           "Options:\n"
           "  --fill GROUP[,GROUP...]  for set: also write these fill groups:\n"
           "                           " +
           groups +
           ",\n"
           "                           all, or none (the default)\n"
           "  --force                  for set: write into a file that does not start like\n"
           "                           a Zsnes savestate\n"
           "  -h, --help               show this help\n"
           "  -v, --version            show the version\n"
           "\n"
           "Boxes (names are case-sensitive; (0) is the Boy, (1) the Dog):\n" +
           boxes +
           "\n"
           "A box's text is read as the editor reads it: \"12abc\" is 12, \"1 2\" is 12,\n"
           "2.5 is 2. Levels and the skill take 0 to 255; HP, stat and counter boxes\n"
           "take -256 up to 65,535 (HP and stats) or 16,777,215 (counters).\n"
           "The first save after loading keeps the file as it was in FILE.bak.\n"
           "\n"
           "Examples:\n"
           "  vantorra-cli show Vantorra.zs1\n"
           "  vantorra-cli set Vantorra.zs1 " +
           std::string(quotedLevelExample) +
           " txtGold=99999\n"
           "  vantorra-cli set Vantorra.zs1 --fill weapons,items\n"
           "\n"
           "Exit status:\n"
           "  0  saved or shown\n"
           "  1  the file or a value was refused, or the save or the output failed;\n"
           "     nothing was written (one line on standard error)\n"
           "  2  usage error (an unknown box or option, a box given twice)\n"
           "  3  the file was saved, but something after the save went wrong, such as\n"
           "     keeping the backup or printing the values (a line on standard error\n"
           "     for each)\n";
}
