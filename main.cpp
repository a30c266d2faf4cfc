#include "window/commandline.h"
#include "window/frmeditor.h"
#include "window/windowsystem.h"

#include "savestate/statefile.h"

#include <QApplication>
#include <QTextStream>

namespace {

enum ExitStatus { Done = 0, NoWindow = 1, NoOutput = 1, UsageError = 2 };

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a file, so that no savestate becomes standard
    // output or error.
    const bool outputOpen = savestate::guardStandardStreams();
    // The command line is read before Qt looks for a display, so that help,
    // version and usage errors answer without one.
    const EditorRequest request = readEditorArguments(argumentsOf(argc, argv));
    switch (request.action) {
    case EditorRequest::Action::ShowHelp:
    case EditorRequest::Action::ShowVersion:
        if (!outputOpen) {
            QTextStream(stderr) << "vantorra-editor: cannot write the output: standard output is closed\n";
            return NoOutput;
        }
        if (request.action == EditorRequest::Action::ShowHelp)
            QTextStream(stdout) << editorHelp();
        else
            QTextStream(stdout) << "vantorra-editor " VANTORRA_VERSION "\n";
        return Done;
    case EditorRequest::Action::UsageError:
        QTextStream(stderr) << "vantorra-editor: " << request.usageError << "\nTry vantorra-editor --help.\n";
        return UsageError;
    case EditorRequest::Action::OpenWindow:
        break;
    }

    const std::unique_ptr<QApplication> app = connectToWindowSystem(argc, argv);
    if (!app)
        return NoWindow;
    QCoreApplication::setApplicationName(QStringLiteral("vantorra-editor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTORRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vantorra-editor"));

    frmEditor editor;
    editor.show();
    if (!request.fileName.isEmpty()) {
        // Opened once the window is up, so that a warning about the file
        // comes over the window.
        QMetaObject::invokeMethod(
            &editor, [&editor, &request] { editor.openFile(request.fileName); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
