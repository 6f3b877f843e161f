#include "workbench/gridsearch.h"

#include "platform/jet/types.h"

#include <gtest/gtest.h>

using namespace workbench;

TEST(Soundex, CodesFollowTheHouseRules)
{
    const struct { const char* word; const char* code; } cases[] = {
        {"", "0000"},
        {"Lee", "L000"},
        {"Robert", "R163"},
        {"Rupert", "R163"},
        {"Pfister", "P236"},   // the first letter's own code counts before the second
        {"Tymczak", "T522"},
        {"Ashcraft", "A226"},  // H separates S and C, so both count
        {"123", "1000"},
        {"smith", "S530"},
        {"Schmidt", "S530"},
        {" ab", " 100"},       // the first character is copied as it is
        {"Jackson", "J250"},
        {"Straße", "S360"},    // UCase keeps ß one letter: no second S
    };
    for (const auto& c : cases)
        EXPECT_EQ(Soundex(QString::fromUtf8(c.word)), QString::fromLatin1(c.code)) << c.word;
}

namespace {

struct ConditionCase {
    int type;
    const char* text;
    const char* condition;
};

/// Each typed text gives its condition and no message.
void expectConditions(std::initializer_list<ConditionCase> cases)
{
    for (const ConditionCase& c : cases) {
        const FilterCondition got = filterCondition(QStringLiteral("F"), c.type, QString::fromUtf8(c.text));
        EXPECT_EQ(got.condition, QString::fromUtf8(c.condition)) << c.type << " " << c.text;
        EXPECT_TRUE(got.message.isEmpty()) << c.text << ": " << got.message.toStdString();
    }
}

} // namespace

TEST(FilterCondition, ChosenByTheColumnType)
{
    expectConditions({
        {jet::dbText, "", "[F] IS NULL OR [F]=\"\" "},
        {jet::dbMemo, "Sm*", "[F] LIKE \"Sm*\" "},
        {jet::dbText, "O\"Brien", "[F] LIKE \"O\"\"Brien\" "},
        {jet::dbText, "2003-01-02 00:00:00", "[F] LIKE \"2003-01-02 00:00:00\" "},
        {jet::dbDouble, "42", "[F]=42 "},
        {jet::dbLong, "", "[F] IS NULL "},
        {jet::dbLong, "4*", "[F] LIKE \"4*\" "},
        {jet::dbBoolean, "-1", "[F]=-1 "},
        {jet::dbBoolean, "Yes", "[F]=True "},
        {jet::dbBoolean, " false ", "[F]=False "},
        {20, "1.5", "[F]=1.5 "},
        {jet::dbDate, "", "[F] IS NULL "},
        {jet::dbDate, "Jan*", "[F] LIKE \"Jan*\" "},
        {jet::dbDate, "1/2/*", "[F] LIKE \"1/2/*\" "},
    });
}

// A number goes in as its decimal text, every digit as typed: through a
// double an amount of 18 digits would become another amount.
TEST(FilterCondition, ANumberGoesInAsItsDecimalText)
{
    expectConditions({
        {jet::dbCurrency, "12345678901234.5678", "[F]=12345678901234.5678 "},
        {jet::dbCurrency, "-0.0001", "[F]=-0.0001 "},
        {jet::dbCurrency, "922,337,203,685,477.5807", "[F]=922337203685477.5807 "},
        {jet::dbDouble, " 1e3 ", "[F]=1e3 "},
        {jet::dbDouble, "+.5", "[F]=.5 "},
        {jet::dbDouble, "1,000", "[F]=1000 "},
        {jet::dbDouble, "5.", "[F]=5 "},
        {jet::dbDouble, "0.30000000000000004", "[F]=0.30000000000000004 "},
    });
}

// A date is read as the engine reads it wherever text becomes a date: the
// 12-hour clock, month names, a time alone.
TEST(FilterCondition, ADateIsReadByTheEnginesDateReader)
{
    expectConditions({
        {jet::dbDate, "1/5/2020", "[F]=#01/05/2020 00:00:00# "},
        {jet::dbDate, "2020-01-05 13:04:05", "[F]=#01/05/2020 13:04:05# "},
        {jet::dbDate, "1/2/2003 1:00 PM", "[F]=#01/02/2003 13:00:00# "},
        {jet::dbDate, "Jan 2, 2003", "[F]=#01/02/2003 00:00:00# "},
        {jet::dbDate, "2-Jan-2003", "[F]=#01/02/2003 00:00:00# "},
        {jet::dbDate, "10:30:00 AM", "[F]=#12/30/1899 10:30:00# "},
        {jet::dbDate, "12/31/9999 11:59:59 PM", "[F]=#12/31/9999 23:59:59# "},
    });
}

// What is no value of the column's type and no pattern could match no row:
// the dialog says so rather than filtering to nothing.
TEST(FilterCondition, AValueThatCannotBeReadIsRefusedWithAMessage)
{
    const struct { int type; const char* text; const char* message; } cases[] = {
        {jet::dbDouble, "nan", "\"nan\" is not a number."},
        {jet::dbCurrency, "12.34.5", "\"12.34.5\" is not a number."},
        {jet::dbDouble, "1e999", "\"1e999\" is not a number the column can hold."},
        {jet::dbBoolean, "Tru", "\"Tru\" is not Yes or No."},
        {jet::dbDate, "2/30/2003", "\"2/30/2003\" is not a date."},
        {jet::dbDate, "1/2/2003 25:00", "\"1/2/2003 25:00\" is not a date."},
        {jet::dbDate, "37623", "\"37623\" is not a date."},
        {jet::dbBinary, "x", "Unknown data type."},
        {jet::dbLongBinary, "x", "Unknown data type."},
        {jet::dbGUID, "x", "Unknown data type."},
    };
    for (const auto& c : cases) {
        const FilterCondition got = filterCondition(QStringLiteral("F"), c.type, QString::fromUtf8(c.text));
        EXPECT_EQ(got.message, QString::fromUtf8(c.message)) << c.text;
        EXPECT_TRUE(got.condition.isEmpty()) << c.text;
    }
}

TEST(FindCondition, PatternsKeepTheTextsWildcards)
{
    const struct { FindMode mode; const char* text; const char* condition; } cases[] = {
        {FindMode::Exact, "son", "[Last Name] LIKE \"son\" "},
        {FindMode::AnyPart, "son", "[Last Name] LIKE \"*son*\" "},
        {FindMode::StartOf, "s?n", "[Last Name] LIKE \"s?n*\" "},
        {FindMode::AnyPart, "", "[Last Name] LIKE \"**\" "},
        {FindMode::Exact, "a\"b", "[Last Name] LIKE \"a\"\"b\" "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findCondition(c.mode, QStringLiteral("Last Name"), QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.condition));
}

TEST(ReplaceIgnoringCase, EveryOccurrenceAnyCase)
{
    const struct { const char* text; const char* find; const char* with; const char* result; } cases[] = {
        {"First Street", "st", "ST", "FirST STreet"},
        {"abc", "abcd", "x", "abc"},
        {"banana", "AN", "", "ba"},
        {"aaa", "aa", "b", "ba"},        // occurrences do not overlap
        {"same", "", "x", "same"},       // an empty search changes nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceIgnoringCase(QString::fromUtf8(c.text), QString::fromUtf8(c.find), QString::fromUtf8(c.with)),
                  QString::fromUtf8(c.result))
            << c.text;
}
