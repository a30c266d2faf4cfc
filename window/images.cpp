#include "images.h"

#include <QPixmap>

// XPM pictures are C source: including them compiles them in, and reading
// them needs no image format plugins.
#include "resources/boy.xpm"
#include "resources/dog.xpm"
#include "resources/vantorra-editor.xpm"

QIcon windowIconImage() { return QIcon(QPixmap(vantorra_editor)); }
QIcon boyTabImage() { return QIcon(QPixmap(boy)); }
QIcon dogTabImage() { return QIcon(QPixmap(dog)); }
