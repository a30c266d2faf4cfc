#include "savestate/conversions.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace savestate;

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
};

void TestConversions::fieldText_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("byte 0") << FieldKind::Byte << QByteArray("\x00", 1) << "0";
    QTest::newRow("byte 255") << FieldKind::Byte << QByteArray("\xFF") << "255";
    QTest::newRow("word FF FF") << FieldKind::Word << QByteArray("\xFF\xFF") << "65535";
    QTest::newRow("word 00 80 is unsigned") << FieldKind::Word << QByteArray("\x00\x80", 2) << "32768";
    QTest::newRow("word E7 03") << FieldKind::Word << QByteArray("\xE7\x03") << "999";
    QTest::newRow("triple 12 00 01") << FieldKind::Triple << QByteArray("\x12\x00\x01", 3) << "65554";
    QTest::newRow("triple FF FF FF") << FieldKind::Triple << QByteArray("\xFF\xFF\xFF") << "16777215";
    QTest::newRow("triple zero") << FieldKind::Triple << QByteArray("\x00\x00\x00", 3) << "0";
    QTest::newRow("triple word with high bit") << FieldKind::Triple << QByteArray("\x00\x80\x02", 3) << "163840";
}

void TestConversions::fieldText()
{
    QFETCH(FieldKind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(savestate::fieldText(kind, reinterpret_cast<const std::uint8_t *>(bytes.constData()))), text);
}

void TestConversions::readBoxNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("plain") << "42" << 42.0;
    QTest::newRow("letters after") << "12abc" << 12.0;
    QTest::newRow("letters first") << "abc12" << 0.0;
    QTest::newRow("digits split by blanks") << "1 2" << 12.0;
    QTest::newRow("tabs and line feeds skipped") << "\t3\n4 " << 34.0;
    QTest::newRow("carriage return stops") << "3\r4" << 3.0;
    QTest::newRow("sign") << "-5" << -5.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    QTest::newRow("sign then blank") << "- 5" << -5.0;
    QTest::newRow("fraction") << "2.5" << 2.5;
    QTest::newRow("fraction only") << ".5" << 0.5;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("exponent E") << "1E3" << 1000.0;
    QTest::newRow("exponent d lower case") << "2d2" << 200.0;
    QTest::newRow("negative exponent") << "15e-1" << 1.5;
    QTest::newRow("exponent without digits") << "7E" << 7.0;
    QTest::newRow("exponent sign without digits") << "7E+" << 7.0;
    QTest::newRow("hexadecimal") << "&HFF" << 255.0;
    QTest::newRow("hexadecimal stops at non-digit") << "&h1Fz9" << 31.0;
    QTest::newRow("hexadecimal without digits") << "&H" << 0.0;
    QTest::newRow("lone sign") << "-" << 0.0;
    QTest::newRow("lone point") << "." << 0.0;
    QTest::newRow("full-width digits are not digits") << QString::fromUtf8("\xEF\xBC\x91") << 0.0;
}

void TestConversions::readBoxNumber()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QCOMPARE(savestate::readBoxNumber(text.toStdString()), number);
}

void TestConversions::roundHalfEven_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("rounded");
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("3.5") << 3.5 << 4.0;
    QTest::newRow("-0.5") << -0.5 << 0.0;
    QTest::newRow("-1.5") << -1.5 << -2.0;
    QTest::newRow("-0.4") << -0.4 << 0.0;
    QTest::newRow("2.6") << 2.6 << 3.0;
    QTest::newRow("255.5") << 255.5 << 256.0;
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
    QTest::addColumn<QByteArray>("bytes");  // low byte first, as wide as the kind
    QTest::newRow("byte 2.5 stores 2") << FieldKind::Byte << "2.5" << true << QByteArray("\x02");
    QTest::newRow("byte 3.5 stores 4") << FieldKind::Byte << "3.5" << true << QByteArray("\x04");
    QTest::newRow("byte -0.4 stores 0") << FieldKind::Byte << "-0.4" << true << QByteArray("\x00", 1);
    QTest::newRow("byte 255") << FieldKind::Byte << "255" << true << QByteArray("\xFF");
    QTest::newRow("byte 255.5 overflows") << FieldKind::Byte << "255.5" << false << QByteArray();
    QTest::newRow("byte 256 overflows") << FieldKind::Byte << "256" << false << QByteArray();
    QTest::newRow("byte -1 overflows") << FieldKind::Byte << "-1" << false << QByteArray();
    QTest::newRow("word -5") << FieldKind::Word << "-5" << true << QByteArray("\xFB\xFF");
    QTest::newRow("word 999") << FieldKind::Word << "999" << true << QByteArray("\xE7\x03");
    QTest::newRow("word -256") << FieldKind::Word << "-256" << true << QByteArray("\x00\xFF", 2);
    QTest::newRow("word 65535") << FieldKind::Word << "65535" << true << QByteArray("\xFF\xFF");
    QTest::newRow("word -257 refused") << FieldKind::Word << "-257" << false << QByteArray();
    QTest::newRow("word 65536 refused") << FieldKind::Word << "65536" << false << QByteArray();
    QTest::newRow("word 1E999 refused") << FieldKind::Word << "1E999" << false << QByteArray();
    QTest::newRow("triple 200") << FieldKind::Triple << "200" << true << QByteArray("\xC8\x00\x00", 3);
    QTest::newRow("triple 9999") << FieldKind::Triple << "9999" << true << QByteArray("\x0F\x27\x00", 3);
    QTest::newRow("triple seven nines") << FieldKind::Triple << "9999999" << true << QByteArray("\x7F\x96\x98");
    QTest::newRow("triple -1") << FieldKind::Triple << "-1" << true << QByteArray("\xFF\xFF\xFF");
    QTest::newRow("triple 16777215") << FieldKind::Triple << "16777215" << true << QByteArray("\xFF\xFF\xFF");
    QTest::newRow("triple 16777216 refused") << FieldKind::Triple << "16777216" << false << QByteArray();
    QTest::newRow("triple -1E999 refused") << FieldKind::Triple << "-1E999" << false << QByteArray();
}

void TestConversions::encodeNumber()
{
    QFETCH(FieldKind, kind);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(QByteArray, bytes);
    const std::optional<Encoded> encoded = savestate::encodeNumber(kind, savestate::readBoxNumber(text.toStdString()));
    QCOMPARE(encoded.has_value(), fits);
    if (fits)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(encoded->data()), fieldWidth(kind)), bytes);
}

// The stored bytes are the low bytes of the number's two's complement for
// every number in range, and reading them back gives the number modulo 2^bits.
void TestConversions::encodingMatchesTwosComplementAcrossTheRange()
{
    for (std::int64_t number = -256; number <= 65535; ++number) {
        const auto word = savestate::encodeNumber(FieldKind::Word, double(number));
        QVERIFY(word);
        QCOMPARE((*word)[0], std::uint8_t(number & 0xFF));
        QCOMPARE((*word)[1], std::uint8_t((number >> 8) & 0xFF));
        QCOMPARE(std::stoll(savestate::fieldText(FieldKind::Word, word->data())), number & 0xFFFF);
    }
    for (std::int64_t number : {std::int64_t{-256}, std::int64_t{-1}, std::int64_t{65536}, std::int64_t{16777215}}) {
        const auto triple = savestate::encodeNumber(FieldKind::Triple, double(number));
        QVERIFY(triple);
        QCOMPARE(std::stoll(savestate::fieldText(FieldKind::Triple, triple->data())), number & 0xFFFFFF);
    }
    QVERIFY(!savestate::encodeNumber(FieldKind::Word, std::numeric_limits<double>::quiet_NaN()));
}

void TestConversions::readingSaysWhatASaveStores_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("storedAsItReads");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("plain level") << FieldKind::Byte << "42" << true << "";
    QTest::newRow("largest word") << FieldKind::Word << "65535" << true << "";
    QTest::newRow("empty") << FieldKind::Word << "" << true << "empty: a save stores 0";
    QTest::newRow("letters after") << FieldKind::Triple << "12abc" << false << "reads as 12";
    QTest::newRow("blanks between") << FieldKind::Triple << "1 2" << false << "reads as 12";
    QTest::newRow("leading zero") << FieldKind::Byte << "07" << false << "reads as 7";
    QTest::newRow("half") << FieldKind::Byte << "2.5" << false << "a save stores 2";
    QTest::newRow("negative gold") << FieldKind::Triple << "-5" << false << "a save stores 16777211";
    QTest::newRow("not a number") << FieldKind::Word << "abc" << false << "reads as 0";
    QTest::newRow("level too high") << FieldKind::Byte << "256" << false << "a save will refuse this: 256 is not between 0 and 255";
    QTest::newRow("exponent") << FieldKind::Word << "1E2x" << false << "reads as 100";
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

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
