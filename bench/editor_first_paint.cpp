// vantorra-editor FILE, ending at its first paint.
#include "firstpaint.h"
#include "window/frmeditor.h"

#include <QApplication>

// The filter goes in before show(), so the first paint cannot slip past it and its queued quit
// ends exec().
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    frmEditor editor;
    QuitAfterFirstPaint quit;
    editor.installEventFilter(&quit);
    editor.show();
    if (argc > 1)
        editor.openFile(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
