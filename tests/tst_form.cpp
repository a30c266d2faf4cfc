// The design data every front end reads: the menu each one offers, the
// names and wordings made from a box's page and label, the faces and the
// slot endings.
#include "form/form.h"

#include <QTest>

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the test of the same name, which then runs once per row. The two names have to stay in step.
class tst_Form : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menuOfEachFrontEnd_data();
    void menuOfEachFrontEnd();
    void everyMenuCommandIsOfferedSomewhere();
    void accessibleName_data();
    void accessibleName();
    void refusedBoxText_data();
    void refusedBoxText();
    void everyBoxIsOnOnePage();
    void facesStartWithTheDesignFace_data();
    void facesStartWithTheDesignFace();
    void slotExtensions();
};

void tst_Form::menuOfEachFrontEnd_data()
{
    QTest::addColumn<unsigned>("frontEnd");
    QTest::addColumn<QStringList>("names");
    // The enum travels through the table as a plain unsigned and is cast back in the test, so it
    // needs no metatype registration.
    QTest::newRow("desktop") << unsigned(form::FrontEnd::Desktop)
                             << QStringList{"mnuFile", "mnuFileLoad", "mnuFileSave", "mnuFileReload", "mnuFileSep2",
                                            "mnuFileExit", "mnuFileAbout"};
    // Unlike the desktop, the page has no reload or exit command, and it adds the backups item
    // after the separator.
    QTest::newRow("page") << unsigned(form::FrontEnd::Page)
                          << QStringList{"mnuFile", "mnuFileLoad", "mnuFileSave", "mnuFileSep2", "mnuFileBackups",
                                         "mnuFileAbout"};
}

void tst_Form::menuOfEachFrontEnd()
{
    QFETCH(unsigned, frontEnd);
    QFETCH(QStringList, names);
    QStringList shown;
    for (const form::MenuItem &item : form::menuItemsOf(form::FrontEnd(frontEnd)))
        shown += QString::fromStdString(item.name);
    // Comparing whole lists checks the order of the items as well as their presence.
    QCOMPARE(shown, names);
}

// A command no front end offers, or a drop-down item whose drop-down is not
// on the bar, would be a datum no one reads.
void tst_Form::everyMenuCommandIsOfferedSomewhere()
{
    // The bar is collected while the items are walked, so an item with an empty menu has to come
    // before the items that name it as their menu. A drop-down item listed ahead of its parent
    // fails here.
    QStringList bar;
    for (const form::MenuItem &item : form::allMenuItems()) {
        QVERIFY2(item.frontEnds != 0, item.name.c_str());
        if (item.menu.empty())
            bar += QString::fromStdString(item.name);
        else
            QVERIFY2(bar.contains(QString::fromStdString(item.menu)), item.name.c_str());
    }
    // A missing item gives a text that matches no shortcut, so the comparison fails with a
    // readable value.
    const auto shortcut = [](const char *name) {
        for (const form::MenuItem &item : form::allMenuItems())
            if (item.name == name)
                return QString::fromStdString(item.shortcut);
        return QStringLiteral("(missing)");
    };
    QCOMPARE(shortcut("mnuFileLoad"), QStringLiteral("Ctrl+O"));
    QCOMPARE(shortcut("mnuFileSave"), QStringLiteral("Ctrl+S"));
    QCOMPARE(shortcut("mnuFileReload"), QStringLiteral("Ctrl+R"));
}

// The expected name is the page, a colon and the label without its own trailing colon. Index 1
// gives the Dog's page and index 0 the Boy's; the two HP boxes of a page also need their side,
// since the label alone would give both the same name.
void tst_Form::accessibleName_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    QTest::newRow("left HP") << "txtHPL(1)" << "Dog: HP (left)";
    QTest::newRow("right HP") << "txtHPR(0)" << "Boy: HP (right)";
    QTest::newRow("level") << "txtLevel(1)" << "Dog: Level";
    QTest::newRow("general") << "txtGold" << "General: # Gold";
    // This box has no index, so its page can't be read from its name.
    QTest::newRow("only on the Dog's page") << "txtSkill" << "Dog: Atk Skill";
    QTest::newRow("label without colon") << "txtHit(0)" << "Boy: Hit %";
}

void tst_Form::accessibleName()
{
    QFETCH(QString, box);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(form::accessibleName(box.toStdString())), name);
}

// Unlike the accessible name, the refusal leaves out the side: txtHPL(0) gives "Boy: HP", not
// "Boy: HP (left)". A box on no page falls back to its bare name, so the reason is still shown.
void tst_Form::refusedBoxText_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("dog's level") << "txtLevel(1)" << "Dog: Level: 256 is not between 0 and 255";
    QTest::newRow("boy's left HP") << "txtHPL(0)" << "Boy: HP: 256 is not between 0 and 255";
    QTest::newRow("general") << "txtPetals" << "General: # Petals: 256 is not between 0 and 255";
    QTest::newRow("unknown box") << "txtArmour" << "txtArmour: 256 is not between 0 and 255";
}

void tst_Form::refusedBoxText()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(form::refusedBoxText(box.toStdString(), "256 is not between 0 and 255")), text);
}

void tst_Form::everyBoxIsOnOnePage()
{
    for (const savestate::Field &field : savestate::fields()) {
        // Counts matches over all pages, so a box that is absent (0) fails as well as one placed
        // twice (2).
        int found = 0;
        for (int page = 0; page < form::pageCount; ++page)
            for (const form::Control &control : form::pageControls(page))
                found += control.name == field.box;
        QVERIFY2(found == 1, field.box);
        QVERIFY(form::pageOf(field.box) >= 0);
    }
    // A name on no page gives -1, which is why the check above accepts page 0.
    QCOMPARE(form::pageOf("txtArmour"), -1);
}

void tst_Form::facesStartWithTheDesignFace_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("firstStandIn");
    QTest::addColumn<double>("standInSpacing");
    QTest::newRow("Linux, panes") << int(form::System::Linux) << "MS Sans Serif" << "Liberation Sans Narrow" << 0.3;
    QTest::newRow("Linux, window") << int(form::System::Linux) << "Arial" << "Liberation Sans" << 0.0;
    QTest::newRow("web, panes") << int(form::System::Web) << "MS Sans Serif" << "Liberation Sans Narrow" << 0.3;
    QTest::newRow("Windows, panes") << int(form::System::Windows) << "MS Sans Serif" << "Microsoft Sans Serif" << 0.0;
}

void tst_Form::facesStartWithTheDesignFace()
{
    QFETCH(int, system);
    QFETCH(QString, family);
    QFETCH(QString, firstStandIn);
    QFETCH(double, standInSpacing);
    const std::vector<form::Face> faces = form::facesFor(family.toStdString(), form::System(system));
    // Has to come before the indexing below, which reads the first two entries.
    QVERIFY(faces.size() >= 2);
    QCOMPARE(QString::fromStdString(faces[0].family), family);
    QCOMPARE(faces[0].letterSpacing, 0.0);
    QCOMPARE(QString::fromStdString(faces[1].family), firstStandIn);
    QCOMPARE(faces[1].letterSpacing, standInSpacing);
    // Both of the design's faces have stand-ins on every system.
    for (const form::WindowParts &parts = form::windowParts(); const std::string &face : {parts.windowFont, parts.paneFont})
        QVERIFY2(form::facesFor(face, form::System(system)).size() >= 2, face.c_str());
}

// Each ending the Open dialog's pattern takes, and only those.
void tst_Form::slotExtensions()
{
    QStringList endings;
    for (const std::string &ending : form::slotExtensions())
        endings += QString::fromStdString(ending);
    // The order counts too: .zst first, then .zs1 to .zs9, with no .zs0.
    QCOMPARE(endings, (QStringList{".zst", ".zs1", ".zs2", ".zs3", ".zs4", ".zs5", ".zs6", ".zs7", ".zs8", ".zs9"}));
    // Only the pattern is looked for, so the wording around it in the filter can change without
    // failing this test.
    QVERIFY(QString::fromStdString(form::openFilter()).contains(QStringLiteral("*.zs*")));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_Form)
#include "tst_form.moc"
