// The conversions' and the field map's cases, in the Windows build, in the
// "C" locale and in one with a decimal comma.
#include "cases/conversioncases.h"
#include "cases/fieldmapcases.h"
#include "check.h"

#include "savestate/conversions.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

using namespace savestate;

namespace {

// Gives two digits and a space for each byte, so byte 0x2A becomes "2A " and a failed comparison
// can be read. The loop variable is unsigned because a negative char, shifted, would index before
// the start of the digits.
std::string hex(std::string_view bytes)
{
    std::string text;
    for (unsigned char c : bytes)
        text += "0123456789ABCDEF"[c >> 4], text += "0123456789ABCDEF"[c & 15], text += ' ';
    return text;
}

// main calls this once for each locale with the same expected texts, so a conversion that followed
// the locale's decimal mark would fail in the second round. where goes in front of each test name
// to tell the rounds apart.
void conversions(const std::string &where)
{
    for (const auto &row : cases::fieldTextCases)
        check::equal(where + "fieldText " + row.name, fieldText(row.kind, reinterpret_cast<const std::uint8_t *>(row.bytes.data())),
                     std::string(row.text));
    for (const auto &row : cases::readCases)
        check::equal(where + "readBoxNumber " + row.name, readBoxNumber(row.text), row.number);
    for (const auto &row : cases::roundCases)
        check::equal(where + "roundHalfEven " + row.name, roundHalfEven(row.number), row.rounded);
    for (const auto &row : cases::encodeCases) {
        const auto encoded = encodeNumber(row.kind, readBoxNumber(row.text));
        check::equal(where + "encodeNumber " + row.name, encoded.has_value(), row.fits);
        // The bytes are compared only when there are some and the row expects them, since an empty
        // optional must not be dereferenced. Just the first fieldWidth(row.kind) bytes count.
        if (encoded && row.fits)
            check::equal(where + "encodeNumber " + row.name,
                         hex({reinterpret_cast<const char *>(encoded->data()), std::size_t(fieldWidth(row.kind))}), hex(row.bytes));
    }
    for (const auto &row : cases::readingCases) {
        const BoxReading reading = readingOf(row.kind, row.text);
        check::equal(where + "readingOf " + row.name, reading.storedAsItReads, row.storedAsItReads);
        check::equal(where + "readingOf " + row.name, reading.explanation, std::string(row.explanation));
    }
    check::equal(where + "numberText", numberText(2.5), std::string("2.5"));
}

void fieldMap()
{
    std::set<std::int64_t> used;
    bool overlaps = false;
    for (const Field &field : fields()) {
        // insert reports false for a byte already taken: a field of 2 bytes at 10 takes 10 and 11,
        // so another one starting at 11 sets overlaps. The insert stands left of || so that it
        // still runs once an overlap is known.
        for (int i = 0; i < fieldWidth(field.kind); ++i)
            overlaps = !used.insert(field.offset + i).second || overlaps;
    }
    check::that("fields do not overlap", !overlaps, "two fields share a byte");
    for (const auto &row : cases::fillGroupsCases) {
        std::vector<std::string> names;
        std::istringstream words(row.names);
        for (std::string word; words >> word;)
            names.push_back(word);
        std::string unknown;
        const auto parsed = parseFillGroups(names, &unknown);
        check::equal(std::string("parseFillGroups ") + row.name, parsed.has_value(), row.known);
        if (parsed && row.known)
            check::equal(std::string("parseFillGroups ") + row.name, parsed->toInt(), row.groups);
    }
}

}  // namespace

int main()
{
    conversions("");
    fieldMap();
    const char *found = nullptr;
    // setlocale returns null for a name it does not know and leaves the locale as it was, so the
    // loop stops at the first name accepted. Until here the program has run in the "C" locale, in
    // which every C program starts.
    for (const char *name : cases::commaLocaleNames) {
        if ((found = std::setlocale(LC_ALL, name)))
            break;
    }
    check::that("a locale with a decimal comma", found, "none of the names is known here");
    if (found) {
        std::printf("the comma locale here: %s\n", found);
        // With a decimal comma strtod stops at the point and gives 12. This proves that the locale
        // has taken hold, without which the second round would only repeat the first.
        check::equal("the C library follows it", std::strtod("12.75", nullptr), 12.0);
        conversions(std::string("in ") + found + ": ");
    }
    return check::result("tst_core_windows");
}
