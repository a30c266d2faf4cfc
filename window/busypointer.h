#pragma once

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

// Shows the busy mouse pointer over a window for as long as it lives. Before
// the window is on the screen (a file named on the command line is loaded
// then) nobody sees a pointer, and setting one would only read the cursor
// theme at start-up.
class BusyPointer {
public:
    explicit BusyPointer(const QWidget *window)
        : shown_(window->windowHandle() && window->windowHandle()->isExposed())
    {
        if (shown_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyPointer()
    {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool shown_;
};
