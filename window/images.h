#pragma once

#include <QIcon>

// The pictures drawn for the editor, compiled in from resources/.
QIcon windowIconImage();  // 32 x 32
QIcon boyTabImage();      // 16 x 16
QIcon dogTabImage();      // 16 x 16
