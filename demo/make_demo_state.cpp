// Writes the demo savestate to the file named on the command line.
#include "demostate.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: make-demo-state FILE" << Qt::endl;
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
