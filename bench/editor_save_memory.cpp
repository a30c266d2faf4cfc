// Loads FILE into the editor window, saves it with one edit, and prints the
// resident memory in KiB before and after the save: "BEFORE AFTER".
#include "window/dialogs.h"
#include "window/frmeditor.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Any dialog means the measurement went wrong: say why and stop.
class FailingDialogs : public Dialogs {
public:
    QString chooseFileToOpen(QWidget *, const QString &, const QString &) override { return {}; }
    void showWarning(QWidget *, const QString &, const QString &text) override { fail(text); }
    void showInformation(QWidget *, const QString &, const QString &text) override { fail(text); }
    bool askYesNo(QWidget *, const QString &, const QString &text) override { fail(text); }

private:
    [[noreturn]] static void fail(const QString &text)
    {
        std::fprintf(stderr, "editor_save_memory: %s\n", qPrintable(text));
        std::exit(1);
    }
};

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: editor_save_memory FILE\n");
        return 2;
    }
    frmEditor editor(std::make_unique<FailingDialogs>());
    editor.show();
    editor.openFile(QString::fromLocal8Bit(argv[1]));
    QApplication::processEvents();
    const long before = residentKiB();
    auto *level = editor.findChild<QLineEdit *>(QStringLiteral("txtLevel(1)"));
    level->setText(QString::number(level->text().toInt() % 99 + 1));
    editor.mnuFileSave_Click();
    QApplication::processEvents();
    std::printf("%ld %ld\n", before, residentKiB());
    return 0;
}
