/*
 * Holds the tables that say where each editable value and each fill range lies in a savestate,
 * with the lookups over them. A field's row number is also its index in FieldTexts, so fieldIndex
 * serves both findField and the access to texts by box name. parseFillGroups turns names into a
 * set of groups, which is later matched against the group of each fill range. The tables are
 * constant, so pointers and spans into them stay valid for the whole run.
 */
#include "fieldmap.h"

#include <algorithm>

namespace savestate {

namespace {

using enum FieldKind;

// The number of rows must equal fieldCount: an extra row does not compile, and a missing one
// leaves a null box name that fieldIndex would compare. Box names must be unique, as the first
// match wins, but labels may repeat. The last word starts at 23412 and so ends at
// minimumStateSize, 23414; a field placed further on needs that constant raised.
constexpr std::array<Field, fieldCount> fieldTable{{
    // box              label          offset  kind
    {"txtPetals",      "# Petals:",    5849, Triple},
    {"txtJewel",       "# Jewel:",     5852, Triple},
    {"txtGold",        "# Gold:",      5855, Triple},
    {"txtCredit",      "# Credit:",    5858, Triple},
    {"txtHPL(0)",      "HP:",         23238, Word},
    {"txtHPR(0)",      "HP:",          5704, Word},
    {"txtAttack(0)",   "Attack:",      5714, Word},
    {"txtDefense(0)",  "Defense:",     5716, Word},
    {"txtMDEF(0)",     "M. Def:",      5718, Word},
    {"txtEvade(0)",    "Evade %:",     5720, Word},
    {"txtHit(0)",      "Hit %:",       5722, Word},
    {"txtLevel(0)",    "Level:",       5731, Byte},
    {"txtSkill",       "Atk Skill:",   5915, Byte},
    {"txtHPL(1)",      "HP:",         23412, Word},
    {"txtHPR(1)",      "HP:",          5778, Word},
    {"txtAttack(1)",   "Attack:",      5788, Word},
    {"txtDefense(1)",  "Defense:",     5790, Word},
    {"txtMDEF(1)",     "M. Def:",      5792, Word},
    {"txtEvade(1)",    "Evade %:",     5794, Word},
    {"txtHit(1)",      "Hit %:",       5796, Word},
    {"txtLevel(1)",    "Level:",       5805, Byte},
}};

// A range ends at first + count * width, so the 13 words from 12586 stop before 12612. Items has
// two rows, and choosing the group applies both.
constexpr std::array<FillRange, 6> fillRangeTable{{
    // first   count unit  value  group
    {11883,     5, Byte,   255, FillGroup::Formulas},
    {11893,     3, Byte,   255, FillGroup::Special},
    {12050,    22, Byte,    99, FillGroup::Ingredients},
    {12013,     2, Byte,   255, FillGroup::Weapons},
    {12072,    44, Byte,    99, FillGroup::Items},
    {12586,    13, Word,  9999, FillGroup::Items},
}};

constexpr std::array<FillGroupName, 5> fillGroupNameTable{{
    {"formulas", FillGroup::Formulas},
    {"special", FillGroup::Special},
    {"ingredients", FillGroup::Ingredients},
    {"weapons", FillGroup::Weapons},
    {"items", FillGroup::Items},
}};

}  // namespace

std::span<const Field> fields() { return fieldTable; }

std::span<const FillRange> fillRanges() { return fillRangeTable; }

std::span<const FillGroupName> fillGroupNames() { return fillGroupNameTable; }

const Field *findField(std::string_view box)
{
    const std::optional<std::size_t> index = fieldIndex(box);
    return index ? &fieldTable[*index] : nullptr;
}

std::optional<std::size_t> fieldIndex(std::string_view box)
{
    for (std::size_t i = 0; i < fieldTable.size(); ++i) {
        if (box == fieldTable[i].box)
            return i;
    }
    return std::nullopt;
}

std::optional<FillGroups> parseFillGroups(std::span<const std::string> names, std::string *unknownName)
{
    FillGroups groups;
    for (const std::string &name : names) {
        // "none" adds nothing but does not clear earlier names: "items" with "none" still gives
        // Items. An empty list gives the empty set.
        if (name == "none")
            continue;
        if (name == "all") {
            for (const FillGroupName &entry : fillGroupNameTable)
                groups |= entry.group;
            continue;
        }
        bool known = false;
        for (const FillGroupName &entry : fillGroupNameTable) {
            if (name == entry.name) {
                groups |= entry.group;
                known = true;
            }
        }
        if (!known) {
            if (unknownName)
                *unknownName = name;
            return std::nullopt;
        }
    }
    return groups;
}

bool looksLikeSavestate(std::span<const std::uint8_t> head)
{
    const std::string_view signature = savestateSignature;
    // The length test must come first, since std::equal would read past the end of a shorter head.
    // The view leaves out the literal's closing zero, so the version text may follow directly.
    return head.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), head.begin(),
                      [](char expected, std::uint8_t got) { return std::uint8_t(expected) == got; });
}

int fieldWidth(FieldKind kind)
{
    switch (kind) {
    case Byte: return 1;
    case Word: return 2;
    case Triple: return 3;
    }
    return 0;
}

std::string &FieldTexts::operator[](std::string_view box)
{
    // An unknown name makes value() throw std::bad_optional_access; use fieldIndex first when the
    // name is not known to be in the table.
    return texts_.at(fieldIndex(box).value());
}

const std::string &FieldTexts::operator[](std::string_view box) const
{
    return texts_.at(fieldIndex(box).value());
}

}  // namespace savestate
