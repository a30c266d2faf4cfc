#pragma once

// Where the window meets the savestate core: the core speaks UTF-8 text and
// file names as the system's bytes, the window QString.
#include "savestate/stateerror.h"

#include <QString>

#include <string>

// The core's sentences through Qt's translation, so that a translation of
// the "savestate" context can follow.
const savestate::Translate &coreTranslation();

// A core error or reading, worded for the window.
inline QString fromCore(const std::string &text) { return QString::fromStdString(text); }

// A file name as the system takes it, and back.
std::string fileNameBytes(const QString &fileName);
QString fileNameText(const std::string &bytes);
