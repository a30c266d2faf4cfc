// Writes the window icon, drawn at 32 x 32, as the PNG sizes of the hicolor
// icon theme: ICONS_DIR/NxN/apps/vantorra-editor.png.
#include <QDir>
#include <QImage>

#include <cstdio>

#include "resources/vantorra-editor.xpm"

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icons ICONS_DIR\n");
        return 2;
    }
    const QImage drawn(vantorra_editor);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // Whole multiples keep the pixels sharp; other sizes are smoothed.
        const Qt::TransformationMode mode = size % 32 == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
        const QImage scaled = drawn.scaled(size, size, Qt::IgnoreAspectRatio, mode);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(folder) || !scaled.save(folder + QStringLiteral("/vantorra-editor.png"), "PNG")) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
