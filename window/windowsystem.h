#pragma once

#include <memory>

class QApplication;

// Makes the application object. Where Qt cannot reach a window system (a
// display that is gone, DISPLAY unset, a platform plugin not installed), it
// would abort; this prints one line naming the cause and the way on without
// a display, and ends the program with status 1 instead. Where the platform
// starts but finds no screen, it says so and returns nothing.
std::unique_ptr<QApplication> connectToWindowSystem(int &argc, char **argv);
