// The floor for start-up: a plain Qt Widgets window with a menu bar, a tab
// bar and 25 line edits, ending at its first paint.
#include "firstpaint.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Load"));
    auto *area = new QWidget(&window);
    area->setFixedSize(287, 255);
    window.setCentralWidget(area);
    auto *tabs = new QTabBar(area);
    tabs->addTab(QStringLiteral("General"));
    tabs->addTab(QStringLiteral("Boy"));
    tabs->addTab(QStringLiteral("Dog"));
    for (int i = 0; i < 25; ++i)
        (new QLineEdit(area))->setGeometry(8 + (i % 4) * 68, 40 + (i / 4) * 30, 60, 21);
    QuitAfterFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
