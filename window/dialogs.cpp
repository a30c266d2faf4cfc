/*
 * Hands each request to one of Qt's static dialog functions, which return once the user has
 * answered.
 */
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
    // No is the default button, so a stray Enter answers false; closing the box does too, since
    // only Yes compares equal.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}
