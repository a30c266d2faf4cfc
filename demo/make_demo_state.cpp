// Writes the demo savestate to the file named on the command line.
#include "demostate.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString usage = QStringLiteral("usage: make-demo-state FILE\nWrites the demo savestate to FILE.");
    if (arguments.size() == 2 && (arguments.at(1) == QLatin1String("--help") || arguments.at(1) == QLatin1String("-h"))) {
        QTextStream(stdout) << usage << Qt::endl;
        return 0;
    }
    if (arguments.size() != 2 || arguments.at(1).startsWith(u'-')) {
        QTextStream(stderr) << usage << Qt::endl;
        return 2;
    }
    QSaveFile file(arguments.at(1));
    const QByteArray state = makeDemoState();
    if (!file.open(QIODevice::WriteOnly) || file.write(state) != state.size() || !file.commit()) {
        QTextStream(stderr) << "make-demo-state: " << arguments.at(1) << ": " << file.errorString() << Qt::endl;
        return 1;
    }
    return 0;
}
