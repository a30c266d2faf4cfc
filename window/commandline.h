#pragma once

#include <QString>
#include <QStringList>

// What the editor's command line asks for, read without touching the
// display, so that --help and --version answer anywhere.
struct EditorRequest {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, UsageError };
    Action action = Action::OpenWindow;
    QString fileName;    // the savestate to open; empty for none
    QString usageError;  // what is wrong, for UsageError
};

// Reads the arguments after the program's name. Qt's own window options
// (-platform NAME, -style NAME ...) are passed over: QApplication takes them.
// An empty argument names no file.
EditorRequest readEditorArguments(const QStringList &arguments);

// The text of --help.
QString editorHelp();
