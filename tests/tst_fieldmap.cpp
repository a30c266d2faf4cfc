/*
 * Checks the save-state layout table and the parser for fill group names. The layout test marks
 * each byte of each field and fill range in one set, so a shared byte fails at once, and the
 * highest byte marked must agree with the minimum state size. The parser test runs once per row of
 * the shared case table.
 */
#include "savestate/fieldmap.h"
#include "cases/fieldmapcases.h"

#include <QTest>

#include <set>

using namespace savestate;

class TestFieldMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingOverlapsAndEverythingFitsTheMinimumSize();
    void parseFillGroups_data();
    void parseFillGroups();
};

void TestFieldMap::nothingOverlapsAndEverythingFitsTheMinimumSize()
{
    std::set<std::int64_t> used;
    std::int64_t highest = 0;
    // Claims the bytes from first up to, not including, first + width: offset 10 with width 2
    // takes 10 and 11.
    auto claim = [&](std::int64_t first, int width, const char *what) {
        for (std::int64_t offset = first; offset < first + width; ++offset) {
            QVERIFY2(used.insert(offset).second, qPrintable(QStringLiteral("%1 overlaps at %2").arg(what).arg(offset)));
            highest = std::max(highest, offset);
        }
    };
    for (const Field &field : fields())
        claim(field.offset, fieldWidth(field.kind), field.box);
    for (const FillRange &range : fillRanges())
        claim(range.firstOffset, range.count * fieldWidth(range.unit), "a fill range");
    // The highest offset is inclusive, so one is added to get a size. Gaps between fields are
    // allowed.
    QCOMPARE(highest + 1, minimumStateSize);
    QCOMPARE(fields().size(), size_t(21));
}

void TestFieldMap::parseFillGroups_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("known");
    QTest::addColumn<unsigned>("groups");
    for (const auto &row : cases::fillGroupsCases)
        QTest::newRow(row.name) << QString::fromUtf8(row.names).split(u' ', Qt::SkipEmptyParts) << row.known << row.groups;
}

void TestFieldMap::parseFillGroups()
{
    QFETCH(QStringList, names);
    QFETCH(bool, known);
    QFETCH(unsigned, groups);
    std::vector<std::string> nameList;
    for (const QString &name : names)
        nameList.push_back(name.toStdString());
    std::string unknown;
    const auto parsed = savestate::parseFillGroups(nameList, &unknown);
    QCOMPARE(parsed.has_value(), known);
    // The comparison above returns on a mismatch, so parsed holds a value whenever it is
    // dereferenced here.
    if (known)
        QCOMPARE(unsigned(parsed->toInt()), groups);
    else
        QVERIFY(!unknown.empty());
}

QTEST_GUILESS_MAIN(TestFieldMap)
#include "tst_fieldmap.moc"
