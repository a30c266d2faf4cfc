#include "window/frmeditor.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantorra-editor"));
    QApplication::setApplicationVersion(QStringLiteral(VANTORRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vantorra-editor"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Edits the values of a Vantorra savestate."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a savestate to open"), QStringLiteral("[FILE]"));
    parser.process(app);

    frmEditor editor;
    editor.show();
    if (!parser.positionalArguments().isEmpty())
        editor.openFile(parser.positionalArguments().constFirst());
    return app.exec();
}
