/*
 * Checks the functions that turn a box's text into a number, the number into stored bytes, and the
 * bytes back into text. The _data functions copy tables from the cases namespace into rows, and
 * the test of the same name runs once per row. Two tests stand apart: one sweeps number ranges
 * with its own arithmetic, the other repeats the reading tables under a locale with a decimal
 * comma. That last one changes a setting of the whole process and puts it back when it ends.
 */
#include "savestate/conversions.h"
#include "cases/conversioncases.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace savestate;

// Lets a FieldKind be stored in a data column, which keeps its values as QVariant.
Q_DECLARE_METATYPE(savestate::FieldKind)

class TestConversions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldText_data();
    void fieldText();
    void readBoxNumber_data();
    void readBoxNumber();
    void roundHalfEven_data();
    void roundHalfEven();
    void encodeNumber_data();
    void encodeNumber();
    void encodingMatchesTwosComplementAcrossTheRange();
    void readingSaysWhatASaveStores_data();
    void readingSaysWhatASaveStores();
    void numbersIgnoreTheLocale();
};

void TestConversions::fieldText_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The size is passed along with the pointer, so zero bytes inside a value are kept and do not
    // end it.
    for (const auto &row : cases::fieldTextCases)
        QTest::newRow(row.name) << row.kind << QByteArray(row.bytes.data(), qsizetype(row.bytes.size())) << row.text;
}

void TestConversions::fieldText()
{
    QFETCH(FieldKind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // fieldText gets no length: the kind alone decides how many bytes are read, so each row must
    // hold at least that many.
    QCOMPARE(QString::fromStdString(savestate::fieldText(kind, reinterpret_cast<const std::uint8_t *>(bytes.constData()))), text);
}

void TestConversions::readBoxNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    for (const auto &row : cases::readCases)
        QTest::newRow(row.name) << QString::fromUtf8(row.text) << row.number;
}

void TestConversions::readBoxNumber()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    // QCOMPARE allows doubles a tiny relative difference; the locale test below compares the same
    // table exactly.
    QCOMPARE(savestate::readBoxNumber(text.toStdString()), number);
}

void TestConversions::roundHalfEven_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("rounded");
    for (const auto &row : cases::roundCases)
        QTest::newRow(row.name) << row.number << row.rounded;
}

void TestConversions::roundHalfEven()
{
    QFETCH(double, number);
    QFETCH(double, rounded);
    QCOMPARE(savestate::roundHalfEven(number), rounded);
}

void TestConversions::encodeNumber_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QByteArray>("bytes");
    for (const auto &row : cases::encodeCases)
        QTest::newRow(row.name) << row.kind << row.text << row.fits << QByteArray(row.bytes.data(), qsizetype(row.bytes.size()));
}

void TestConversions::encodeNumber()
{
    QFETCH(FieldKind, kind);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(QByteArray, bytes);
    // Goes from text to bytes in two steps, so the rows can be written as a user would type them.
    // A number that does not fit gives an empty optional.
    const std::optional<Encoded> encoded = savestate::encodeNumber(kind, savestate::readBoxNumber(text.toStdString()));
    QCOMPARE(encoded.has_value(), fits);
    // An empty optional must not be dereferenced, so the bytes are compared only where the number
    // fits. fieldWidth limits the comparison to the bytes the kind uses.
    if (fits)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(encoded->data()), fieldWidth(kind)), bytes);
}

// The stored bytes are the low bytes of the number's two's complement for
// every number in range, and reading them back gives the number modulo 2^bits.
void TestConversions::encodingMatchesTwosComplementAcrossTheRange()
{
    // Covers every whole number a Word takes. For -1 the bytes are FF FF and read back as 65535;
    // for -256 they are 00 FF and read back as 65280.
    for (std::int64_t number = -256; number <= 65535; ++number) {
        const auto word = savestate::encodeNumber(FieldKind::Word, double(number));
        QVERIFY(word);
        QCOMPARE((*word)[0], std::uint8_t(number & 0xFF));
        QCOMPARE((*word)[1], std::uint8_t((number >> 8) & 0xFF));
        QCOMPARE(std::stoll(savestate::fieldText(FieldKind::Word, word->data())), number & 0xFFFF);
    }
    // A Triple has too many values to sweep, so its ends and the first number needing the third
    // byte stand for the rest: 65536 is stored as 00 00 01, and -256 reads back as 16776960.
    for (std::int64_t number : {std::int64_t{-256}, std::int64_t{-1}, std::int64_t{65536}, std::int64_t{16777215}}) {
        const auto triple = savestate::encodeNumber(FieldKind::Triple, double(number));
        QVERIFY(triple);
        QCOMPARE(std::stoll(savestate::fieldText(FieldKind::Triple, triple->data())), number & 0xFFFFFF);
    }
    // NaN compares false with everything, so a range check that merely asks whether a number is
    // too small or too large would let it through.
    QVERIFY(!savestate::encodeNumber(FieldKind::Word, std::numeric_limits<double>::quiet_NaN()));
}

void TestConversions::readingSaysWhatASaveStores_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("storedAsItReads");
    QTest::addColumn<QString>("explanation");
    for (const auto &row : cases::readingCases)
        QTest::newRow(row.name) << row.kind << row.text << row.storedAsItReads << row.explanation;
}

void TestConversions::readingSaysWhatASaveStores()
{
    QFETCH(FieldKind, kind);
    QFETCH(QString, text);
    QFETCH(bool, storedAsItReads);
    QFETCH(QString, explanation);
    const BoxReading reading = readingOf(kind, text.toStdString());
    QCOMPARE(reading.storedAsItReads, storedAsItReads);
    QCOMPARE(QString::fromStdString(reading.explanation), explanation);
}

// A user's locale with a decimal comma changes nothing: every reading and
// every text is as in the "C" locale.
void TestConversions::numbersIgnoreTheLocale()
{
    const char *found = nullptr;
    for (const char *name : cases::commaLocaleNames) {
        // setlocale returns null for a locale that is not installed and then changes nothing, so
        // the loop stops at the first name that works.
        if ((found = std::setlocale(LC_ALL, name)))
            break;
    }
    QVERIFY2(found, "no locale with a decimal comma: the build makes de_DE.UTF-8 under LOCPATH");
    // Runs on every way out, including a failed check that returns early, so later tests do not
    // inherit the comma.
    const auto restore = qScopeGuard([] { std::setlocale(LC_ALL, "C"); });
    // The C library's own conversions follow the locale there.
    QCOMPARE(std::strtod("12.75", nullptr), 12.0);
    for (const auto &row : cases::readCases)
        QVERIFY2(savestate::readBoxNumber(row.text) == row.number, row.name);
    QCOMPARE(savestate::numberText(2.5), std::string("2.5"));
    for (const auto &row : cases::readingCases)
        QCOMPARE(readingOf(row.kind, row.text).explanation, std::string(row.explanation));
}

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
