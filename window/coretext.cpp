/*
 * Carries text and file names between Qt's strings and the core's std::string.
 */
#include "coretext.h"

#include <QCoreApplication>
#include <QFile>

const savestate::Translate &coreTranslation()
{
    // Made once, yet each call looks the sentence up anew, so a translator installed later still
    // counts.
    static const savestate::Translate translate = [](const char *english) {
        return QCoreApplication::translate("savestate", english).toStdString();
    };
    return translate;
}

std::string fileNameBytes(const QString &fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

QString fileNameText(const std::string &bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}
