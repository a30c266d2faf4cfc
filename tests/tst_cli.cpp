#include "fixture.h"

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
    QString stateName_;

    struct Run {
        int exitCode;
        QString out;
        QString err;
    };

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
    void noEditsWritesNothing();
};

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
    QCOMPARE(result.out,
             QStringLiteral("txtPetals\t1284\ntxtJewel\t37\ntxtGold\t48210\ntxtCredit\t3150\n"
                            "txtHPL(0)\t298\ntxtHPR(0)\t342\ntxtAttack(0)\t87\ntxtDefense(0)\t64\n"
                            "txtMDEF(0)\t41\ntxtEvade(0)\t12\ntxtHit(0)\t94\ntxtLevel(0)\t23\ntxtSkill\t4\n"
                            "txtHPL(1)\t255\ntxtHPR(1)\t280\ntxtAttack(1)\t73\ntxtDefense(1)\t58\n"
                            "txtMDEF(1)\t36\ntxtEvade(1)\t18\ntxtHit(1)\t89\ntxtLevel(1)\t22\n"));
}

void TestCli::setSavesAndPrintsTheStoredValues()
{
    const QByteArray before = readAll(stateName_);
    const Run result = run({"set", stateName_, "txtLevel(1)=41.5", "txtGold=-1", "txtHPR(0)=", "--fill", "weapons,special"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains(QLatin1String("\ntxtLevel(1)\t42\n")) || result.out.endsWith(QLatin1String("txtLevel(1)\t42\n")));
    QVERIFY(result.out.contains(QLatin1String("txtGold\t16777215\n")));
    QVERIFY(result.out.contains(QLatin1String("txtHPR(0)\t0\n")));
    QCOMPARE(result.out, run({"show", stateName_}).out);

    const QByteArray after = readAll(stateName_);
    QCOMPARE(readAll(stateName_ + QStringLiteral(".bak")), before);
    QCOMPARE(after.mid(12013, 2), QByteArray("\xFF\xFF"));
    QCOMPARE(after.mid(11893, 3), QByteArray("\xFF\xFF\xFF"));
    QCOMPARE(after.mid(11883, 5), before.mid(11883, 5));  // formulas not chosen
}

void TestCli::errorsExitWithTheirStatusAndTouchNothing_data()
{
    QTest::addColumn<QStringList>("arguments");  // "FILE" stands for the savestate
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("value out of range") << QStringList{"set", "FILE", "txtGold=5", "txtLevel(1)=256"} << 1
                                        << "vantorra-cli: txtLevel(1): 256 is not between 0 and 255";
    QTest::newRow("missing file") << QStringList{"show", "nowhere.zs1"} << 1 << "vantorra-cli: nowhere.zs1: does not exist";
    QTest::newRow("unknown box") << QStringList{"set", "FILE", "txtArmour=5"} << 2 << "vantorra-cli: unknown box \"txtArmour\"";
    QTest::newRow("box without =") << QStringList{"set", "FILE", "txtGold"} << 2 << "vantorra-cli: \"txtGold\" is not BOX=TEXT";
    QTest::newRow("unknown group") << QStringList{"set", "FILE", "--fill", "items,armour"} << 2
                                   << "vantorra-cli: unknown fill group \"armour\"";
    QTest::newRow("unknown command") << QStringList{"edit", "FILE"} << 2 << "vantorra-cli: unknown command \"edit\"";
    QTest::newRow("no file") << QStringList{"show"} << 2 << "vantorra-cli: show needs a FILE";
    QTest::newRow("unknown option") << QStringList{"show", "FILE", "--colour"} << 2 << "vantorra-cli: unknown option";
    QTest::newRow("box given twice") << QStringList{"set", "FILE", "txtGold=5", "txtGold=6"} << 2
                                     << "vantorra-cli: box \"txtGold\" is given twice";
    QTest::newRow("force on show") << QStringList{"show", "FILE", "--force"} << 2
                                   << "vantorra-cli: --force is for \"set\" only";
    QTest::newRow("line feed in a text") << QStringList{"set", "FILE", "txtLevel(0)=3\n00"} << 1
                                         << "vantorra-cli: txtLevel(0): 3\\n00 is not between 0 and 255";
}

void TestCli::errorsExitWithTheirStatusAndTouchNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errorStart);
    arguments.replaceInStrings(QStringLiteral("FILE"), stateName_);
    const QByteArray before = readAll(stateName_);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.startsWith(errorStart), qPrintable(result.err));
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
    const QString name = dir_.filePath(QStringLiteral("odd\nname.zs1"));
    makeOddFile(kind, name);
    const bool loads = kind == QLatin1String("no header");
    const QString shownName = dir_.filePath(QStringLiteral("odd\\nname.zs1"));

    const Run shown = run({"show", name});
    QCOMPARE(shown.exitCode, loads ? 0 : 1);
    if (!loads)
        QCOMPARE(shown.err, QStringLiteral("vantorra-cli: %1: ").arg(shownName) + shown.err.section(u':', 2).mid(1));
    const Run set = run({"set", name, "txtGold=5"});
    QCOMPARE(set.exitCode, 1);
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
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(VANTORRA_CLI), {"show", stateName_});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("vantorra-cli: cannot write the output: no space left on the disk\n"));
}

void TestCli::noEditsWritesNothing()
{
    const Run result = run({"set", stateName_, "txtGold=48210"});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!QFile::exists(stateName_ + QStringLiteral(".bak")));
    QCOMPARE(result.out, run({"show", stateName_}).out);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
