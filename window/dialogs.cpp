#include "dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

QString PlatformDialogs::chooseFileToOpen(QWidget *parent, const QString &startFolder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), startFolder, filter);
}

void PlatformDialogs::showWarning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

void PlatformDialogs::showInformation(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

bool PlatformDialogs::askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

template <typename Call>
auto TrackedDialogs::whileOpen(Call call)
{
    struct Open {
        TrackedDialogs *dialogs;
        explicit Open(TrackedDialogs *d) : dialogs(d) { ++dialogs->open_; }
        ~Open()
        {
            if (--dialogs->open_ == 0 && dialogs->allClosed)
                dialogs->allClosed();
        }
    } open(this);
    return call();
}

QString TrackedDialogs::chooseFileToOpen(QWidget *parent, const QString &startFolder, const QString &filter)
{
    return whileOpen([&] { return dialogs_->chooseFileToOpen(parent, startFolder, filter); });
}

void TrackedDialogs::showWarning(QWidget *parent, const QString &title, const QString &text)
{
    whileOpen([&] { dialogs_->showWarning(parent, title, text); });
}

void TrackedDialogs::showInformation(QWidget *parent, const QString &title, const QString &text)
{
    whileOpen([&] { dialogs_->showInformation(parent, title, text); });
}

bool TrackedDialogs::askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    return whileOpen([&] { return dialogs_->askYesNo(parent, title, text); });
}
