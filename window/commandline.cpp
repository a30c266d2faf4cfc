/*
 * Turns the arguments after the program's name into one EditorRequest, and holds the text that
 * --help shows. A single pass reads them from left to right; the first help option, version option
 * or error ends it at once, so what stands behind it is never looked at. If the pass reaches the
 * end, the request keeps its default action, OpenWindow, with the file name found or an empty one.
 */
#include "commandline.h"

namespace {

// QGuiApplication's and QApplication's options that take a value, as
// "-style fusion" or "-style=fusion".
const QStringList qtOptionsWithValue{
    QStringLiteral("-platform"),   QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
    QStringLiteral("-plugin"),     QStringLiteral("-qwindowgeometry"),    QStringLiteral("-qwindowicon"),
    QStringLiteral("-qwindowtitle"), QStringLiteral("-session"),          QStringLiteral("-display"),
    QStringLiteral("-geometry"),   QStringLiteral("-title"),              QStringLiteral("-name"),
    QStringLiteral("-visual"),     QStringLiteral("-style"),              QStringLiteral("-stylesheet"),
    QStringLiteral("-qmljsdebugger"),
};
// These stand alone, so the argument after one is read in its own right. They are matched whole:
// "-sync=1" is an unknown option.
const QStringList qtFlags{
    QStringLiteral("-reverse"), QStringLiteral("-widgetcount"), QStringLiteral("-nograb"),
    QStringLiteral("-dograb"),  QStringLiteral("-sync"),
};

// Starts from a fresh request, so a file name read before the error is not carried along.
EditorRequest usageError(const QString &text)
{
    EditorRequest request;
    request.action = EditorRequest::Action::UsageError;
    request.usageError = text;
    return request;
}

}  // namespace

EditorRequest readEditorArguments(const QStringList &arguments)
{
    EditorRequest request;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Skipped even after "--", and it does not count as the one file allowed.
        if (argument.isEmpty())
            continue;
        // A lone "-" is too short to be an option and is taken as a file name, as is everything
        // after "--".
        if (!optionsEnded && argument.size() > 1 && argument.startsWith(u'-')) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            if (argument == QLatin1String("-h") || argument == QLatin1String("--help") ||
                argument == QLatin1String("-?")) {
                return EditorRequest{EditorRequest::Action::ShowHelp, {}, {}};
            }
            if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
                return EditorRequest{EditorRequest::Action::ShowVersion, {}, {}};
            }
            // Qt reads its options with one dash or two.
            const QString option = argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
            // The part before the first "=": "--style=fusion" has become "-style=fusion" and gives
            // "-style". Without a "=" it is the whole option.
            const QString name = option.section(u'=', 0, 0);
            if (qtOptionsWithValue.contains(name)) {
                if (option.contains(u'='))
                    continue;
                // Steps over the value whatever it looks like, so in "-style --help" the second
                // word is the style's value and shows no help. When the option comes last, i
                // reaches the size and there is no value to skip.
                if (++i == arguments.size())
                    return usageError(QStringLiteral("%1 needs a value").arg(argument));
                continue;
            }
            if (qtFlags.contains(option))
                continue;
            // Quotes the argument as typed, with both dashes if it had two.
            return usageError(QStringLiteral("unknown option %1").arg(argument));
        }
        if (!request.fileName.isEmpty())
            return usageError(QStringLiteral("one savestate at a time: %1 and %2").arg(request.fileName, argument));
        request.fileName = argument;
    }
    return request;
}

// Nothing ties this text to readEditorArguments: an option added or renamed there has to be
// changed here by hand.
QString editorHelp()
{
    return QStringLiteral(
        "Usage: vantorra-editor [FILE]\n"
        "       vantorra-editor --help | --version\n"
        "\n"
        "Opens a Zsnes savestate of the game Vantorra in a window, where the party's\n"
        "counters (petals, jewels, gold, credits) and the Boy's and the Dog's level,\n"
        "HP and status values can be changed and saved back into the file.\n"
        "Without FILE the window opens empty; File > Load picks a savestate.\n"
        "\n"
        "Examples:\n"
        "  vantorra-editor                          open the window empty\n"
        "  vantorra-editor ~/zsnes/Vantorra.zs3     open the savestate of slot 3\n"
        "  vantorra-editor -style fusion Game.zst   open slot 0 in Qt's Fusion style\n"
        "\n"
        "Options:\n"
        "  -h, --help        show this help and end\n"
        "  -v, --version     show the version and end\n"
        "  --                take what follows as the file name, even if it starts with -\n"
        "Qt's window options, such as -platform NAME and -style NAME, work too.\n"
        "\n"
        "Exit status:\n"
        "  0  the window was closed\n"
        "  1  no window could be opened (no display can be reached, or Qt's platform\n"
        "     plugin is missing)\n"
        "  2  usage error (an unknown option, more than one file)\n"
        "\n"
        "Without a display, vantorra-cli shows and changes savestates: see\n"
        "vantorra-cli --help.\n");
}
