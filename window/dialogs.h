#pragma once

#include <QString>

#include <memory>

class QWidget;

// The modal dialogs the editor shows. Tests replace them.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Asks for a savestate to open; returns an empty name when cancelled.
    virtual QString chooseFileToOpen(QWidget *parent, const QString &startFolder, const QString &filter) = 0;
    virtual void showWarning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void showInformation(QWidget *parent, const QString &title, const QString &text) = 0;
    // Asks a yes-or-no question; true for yes.
    virtual bool askYesNo(QWidget *parent, const QString &title, const QString &text) = 0;
};

// The platform's own dialogs.
class PlatformDialogs : public Dialogs {
public:
    QString chooseFileToOpen(QWidget *parent, const QString &startFolder, const QString &filter) override;
    void showWarning(QWidget *parent, const QString &title, const QString &text) override;
    void showInformation(QWidget *parent, const QString &title, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &title, const QString &text) override;
};
