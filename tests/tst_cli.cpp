/*
 * Runs the command line program as a separate process and checks its exit status, both output
 * streams and the files it leaves behind. init gives each test, and each row of a data-driven one,
 * a fresh demo savestate without a backup, and cleanup empties the folder. A .bak file afterwards
 * therefore shows that this very run saved something. The expected texts and many argument lists
 * come from the shared case tables, where the word FILE stands for the savestate's path.
 */
#include "fixture.h"

#include "cases/clicases.h"
#include "demo/demostate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCli : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Set by init to a path in dir_; the tests put it in the place of FILE.
    QString stateName_;

    struct Run {
        int exitCode;
        QString out;
        QString err;
    };

    // The arguments go to the program without a shell, so names with newlines or spaces arrive
    // unchanged. A run of over 30 seconds, or one that cannot start, ends the whole test program.
    Run run(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(VANTORRA_CLI), arguments);
        if (!process.waitForFinished(30'000))
            qFatal("vantorra-cli did not finish");
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void showPrintsEveryBoxInLoadOrder();
    void setSavesAndPrintsTheStoredValues();
    void errorsExitWithTheirStatusAndTouchNothing_data();
    void errorsExitWithTheirStatusAndTouchNothing();
    void oddFilesAreRefused_data();
    void oddFilesAreRefused();
    void unwritableOutputFails();
    void exitStatusTellsWhetherTheFileWasWritten_data();
    void exitStatusTellsWhetherTheFileWasWritten();
    void noEditsWritesNothing();
};

// Test runs this before each test function and again before each data row.
void TestCli::init()
{
    QVERIFY(dir_.isValid());
    stateName_ = dir_.filePath(QStringLiteral("demo.zs3"));
    writeAll(stateName_, qbytes(makeDemoState()));
    QFile::remove(stateName_ + QStringLiteral(".bak"));
}

void TestCli::cleanup()
{
    emptyFolder(dir_.path());
}

void TestCli::showPrintsEveryBoxInLoadOrder()
{
    const Run result = run({"show", stateName_});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, QString::fromUtf8(cases::demoShown));
}

void TestCli::setSavesAndPrintsTheStoredValues()
{
    const QByteArray before = readAll(stateName_);
    QStringList arguments;
    for (const char *argument : cases::cliSetArguments)
        arguments << (argument == QLatin1String("FILE") ? stateName_ : QString::fromUtf8(argument));
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    // A line has to match from its beginning, either at the start of the output or after a
    // newline; a match in the middle of another line would prove nothing.
    for (const char *line : cases::cliSetPrints)
        QVERIFY2(result.out.startsWith(QLatin1String(line)) || result.out.contains(u'\n' + QString::fromUtf8(line)), line);
    // What set printed must equal what a new process reads from the file, so set cannot merely
    // echo its arguments.
    QCOMPARE(result.out, run({"show", stateName_}).out);

    const QByteArray after = readAll(stateName_);
    QCOMPARE(readAll(stateName_ + QStringLiteral(".bak")), before);
    // Offsets count from the start of the file: bytes 12013 and 12014 must both be 0xFF, then the
    // three from 11893 on.
    QCOMPARE(after.mid(12013, 2), QByteArray("\xFF\xFF"));
    QCOMPARE(after.mid(11893, 3), QByteArray("\xFF\xFF\xFF"));
    QCOMPARE(after.mid(11883, 5), before.mid(11883, 5));  // formulas not chosen
}

void TestCli::errorsExitWithTheirStatusAndTouchNothing_data()
{
    QTest::addColumn<QStringList>("arguments");  // "FILE" stands for the savestate
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorStart");
    for (const auto &row : cases::cliErrorCases) {
        QStringList arguments;
        for (const char *argument : row.arguments) {
            // Unused places in a row's argument array are null and are left out.
            if (argument)
                arguments << QString::fromUtf8(argument);
        }
        QTest::newRow(row.name) << arguments << row.exitCode << QString::fromUtf8(row.errorStart);
    }
}

void TestCli::errorsExitWithTheirStatusAndTouchNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errorStart);
    // Replaces FILE inside longer arguments too, so no other argument may contain that word.
    arguments.replaceInStrings(QStringLiteral("FILE"), stateName_);
    const QByteArray before = readAll(stateName_);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.startsWith(errorStart), qPrintable(result.err));
    // One newline means one line: an error must not spread over several.
    QCOMPARE(result.err.count(u'\n'), 1);
    QCOMPARE(result.out, QString());
    QCOMPARE(readAll(stateName_), before);
    QVERIFY(!QFile::exists(stateName_ + QStringLiteral(".bak")));
}

void TestCli::oddFilesAreRefused_data()
{
    addOddFileRows();
}

void TestCli::oddFilesAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The newline in the name tests the escaping: the program has to show it as a backslash and an
    // n, or the message would break into two lines.
    const QString name = dir_.filePath(QStringLiteral("odd\nname.zs1"));
    makeOddFile(kind, name);
    // The one kind that show accepts; set refuses it without --force.
    const bool loads = kind == QLatin1String("no header");
    const QString shownName = dir_.filePath(QStringLiteral("odd\\nname.zs1"));

    const Run shown = run({"show", name});
    QCOMPARE(shown.exitCode, loads ? 0 : 1);
    // Puts the expected prefix before whatever follows the second colon, so the comparison holds
    // only if the message begins with that prefix. From "vantorra-cli: NAME: is a folder" the
    // section is " is a folder", and mid(1) drops its space. The folder's path must hold no colon.
    // The reason itself is checked with set below.
    if (!loads)
        QCOMPARE(shown.err, QStringLiteral("vantorra-cli: %1: ").arg(shownName) + shown.err.section(u':', 2).mid(1));
    const Run set = run({"set", name, "txtGold=5"});
    QCOMPARE(set.exitCode, 1);
    // Both values go into one arg call, so a percent sign in the name is not taken for a place to
    // fill.
    QVERIFY2(set.err.startsWith(QStringLiteral("vantorra-cli: %1: %2").arg(shownName, reason)), qPrintable(set.err));
    QCOMPARE(set.err.count(u'\n'), 1);
    QCOMPARE(set.out, QString());
    QVERIFY(!QFile::exists(name + QStringLiteral(".bak")));

    if (loads) {
        const Run forced = run({"set", name, "txtGold=5", "--force"});
        QCOMPARE(forced.exitCode, 0);
        QVERIFY(forced.out.contains(QLatin1String("txtGold\t5\n")));
    }
}

void TestCli::unwritableOutputFails()
{
    QProcess process;
    // Writing to /dev/full fails with ENOSPC, as on a full disk.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(VANTORRA_CLI), {"show", stateName_});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("vantorra-cli: cannot write the output: no space left on the disk\n"));
}

void TestCli::exitStatusTellsWhetherTheFileWasWritten_data()
{
    QTest::addColumn<QStringList>("arguments");  // "FILE" stands for the savestate
    QTest::addColumn<QString>("fault");          // a system call strace makes fail, or ""
    QTest::addColumn<QString>("output");         // where standard output goes; "" is a pipe
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("error");  // all of standard error; FILE stands for the savestate
    const QStringList setGold{"set", "FILE", "txtGold=5"};
    QTest::newRow("saved") << setGold << "" << "" << 0 << true << "";
    QTest::newRow("saved, output full") << setGold << "" << "/dev/full" << 3 << true
                                        << "vantorra-cli: FILE: was saved, but its values could not be printed: "
                                           "no space left on the disk\n";
    // The first sync is the new content's, the second the folder's.
    QTest::newRow("saved, folder not synced") << setGold << "fsync:error=EIO:when=3" << "" << 3 << true
                                              << "vantorra-cli: FILE: was saved, but its folder could not be synced "
                                                 "to disk: input/output error\n";
    QTest::newRow("saved, mark not stored")
        << setGold << "fsetxattr:error=ENOSPC:when=1" << "" << 3 << true
        << "vantorra-cli: FILE: was saved, but the note that this program wrote it could not be stored (no space "
           "left on the disk), so the next save keeps this version as the backup\n";
    // The demo savestate already holds 48210, so there is nothing to save and the failed output
    // gives 1, not 3.
    QTest::newRow("nothing to write, output full")
        << QStringList{"set", "FILE", "txtGold=48210"} << "" << "/dev/full" << 1 << false
        << "vantorra-cli: cannot write the output: no space left on the disk\n";
    // 256 is one above the limit. The edit is refused before any value is printed, so the full
    // device adds no second error.
    QTest::newRow("refused, output full") << QStringList{"set", "FILE", "txtLevel(1)=256"} << "" << "/dev/full" << 1
                                          << false << "vantorra-cli: txtLevel(1): 256 is not between 0 and 255\n";
}

// 0: saved (or nothing to save); 1: nothing written; 3: written, but
// something after it went wrong, each told in a line. What is printed is
// what was written.
void TestCli::exitStatusTellsWhetherTheFileWasWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fault);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QFETCH(QString, error);
    arguments.replaceInStrings(QStringLiteral("FILE"), stateName_);
    const QByteArray before = readAll(stateName_);
    QProcess process;
    // Left unset, standard output stays a pipe that the last check can read.
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    if (fault.isEmpty()) {
        process.start(QStringLiteral(VANTORRA_CLI), arguments);
    } else {
        // The leak check cannot run under a tracer.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(environment);
        // strace makes the chosen call return the error without carrying it out. Its own trace
        // goes to /dev/null, because it would otherwise land in the standard error compared below.
        // It exits with the status of the program it ran, so the check of the exit code serves
        // both branches.
        process.start(QStringLiteral("strace"), QStringList{"-f", "-o", "/dev/null", "-e", "inject=" + fault,
                                                             QStringLiteral(VANTORRA_CLI)} + arguments);
    }
    QVERIFY2(process.waitForFinished(30'000), qPrintable(process.errorString()));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), error.replace(QStringLiteral("FILE"), stateName_));
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(readAll(stateName_) != before, written);
    // The backup has to appear exactly when the savestate changed.
    QCOMPARE(QFile::exists(stateName_ + QStringLiteral(".bak")), written);
    // A second run without any fault reads back what the file now holds.
    const QString shown = run({"show", stateName_}).out;
    // The tab and the newline enclose the value, so 50 or 15 would not pass for 5.
    QCOMPARE(shown.contains(QLatin1String("txtGold\t5\n")), written);
    // Holds for status 3 as well: a save that went wrong only afterwards still prints its values.
    if (output.isEmpty())
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), shown);
}

// Setting a value to what it already is counts as success, but must not make a backup; the values
// are printed all the same.
void TestCli::noEditsWritesNothing()
{
    const Run result = run({"set", stateName_, "txtGold=48210"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!QFile::exists(stateName_ + QStringLiteral(".bak")));
    QCOMPARE(result.out, run({"show", stateName_}).out);
}

// Needs no display, as it creates a QCoreApplication. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
