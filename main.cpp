#include "window/frmeditor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

namespace {

void describeArguments(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Edits the values of a Vantorra savestate."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a savestate to open"), QStringLiteral("[FILE]"));
}

// Whether Qt will find a screen to show the window on: a platform chosen
// by name that needs no display server (offscreen, vnc ...), or a display
// server named in the environment.
bool displayAvailable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")) &&
        !platform.startsWith(QLatin1String("wayland")))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void setIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("vantorra-editor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTORRA_VERSION));
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable()) {
        // --help and --version still answer; anything else cannot open a window.
        QCoreApplication app(argc, argv);
        setIdentity();
        QCommandLineParser parser;
        describeArguments(parser);
        parser.process(app);
        QTextStream(stderr) << "vantorra-editor: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                               "vantorra-cli shows and edits savestates without one"
                            << Qt::endl;
        return 1;
    }

    QApplication app(argc, argv);
    setIdentity();
    QApplication::setDesktopFileName(QStringLiteral("vantorra-editor"));
    QCommandLineParser parser;
    describeArguments(parser);
    parser.process(app);

    frmEditor editor;
    editor.show();
    if (!parser.positionalArguments().isEmpty())
        editor.openFile(parser.positionalArguments().constFirst());
    return app.exec();
}
