/*
 * Checks one case-insensitive text order at three levels: the comparison function with its
 * byte-order keys, an SQLite index built on the RUNOCASE collation, and the mapping between a text
 * and a fraction from 0 up to but not including 1. A table of ordered pairs feeds the direct
 * comparison and supplies the texts for the transitivity check. The database tests build a new
 * in-memory table for each test and register the collation before any SQL names it. The fraction
 * tests sort their sample with the comparison itself, so their results mean something only while
 * the pair tests hold.
 */
#include "engine/collation.h"
#include <engine/sqlite/sqlitecollation.h>

#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using engine::collationFraction;
using engine::compareCaseInsensitive;
using engine::textAtFraction;

// Reduces a comparison result to -1, 0 or 1, because only its sign is compared with the table: 7
// gives 1 - 0 = 1, and -7 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The texts are char pointers, so each ends at its first zero byte; texts with a zero inside need
// std::string, as in sortedSample.
struct OrderCase {
    const char* a;
    const char* b;
    int expected;  // sign of compare(a, b)
};

// Some literals are split after a hex escape, because the escape takes in all hex digits that
// follow: "\x93A" would be read as one value instead of a byte and a letter.
const OrderCase kOrderCases[] = {
    {"ГВОЗДИ", "гвозди", 0},
    {"ЁЛКА", "ёлка", 0},
    {"Mixed Case", "mIXED cASE", 0},
    {"ЃІЇЎ", "ѓіїў", 0},  // Cyrillic capitals outside the Russian alphabet fold too
    {"", "", 0},
    {"Ель", "Ёж", -1},
    {"Ёж", "Жук", -1},
    {"елка", "ёлка", -1},
    {"ЕЛКА", "ёлка", -1},
    {"ёж", "ЖУК", -1},  // ё is encoded after ж, yet sorts before it
    {"ё", "я", -1},
    {"яблоко", "ѓ", -1},
    {"Zebra", "арбуз", -1},
    {"zz", "А", -1},
    {"Болт", "болты", -1},
    {"", "a", -1},
    {"", "\x01", -1},
    {"Болт М10", "Болт М8", -1},  // digits by code point, not by number
    {" ", "0", -1},
    {"9", "a", -1},
    {"a-b", "ab", -1},
    {"_", "A", -1},         // letters compare in lower case, so '_' is below them
    {"a\xFF", "a\x80", 1},  // stray bytes by byte value
    {"\x80", "я", 1},
    {"Е", "\xD0", -1},  // a lead byte without its continuation is a stray byte
    {"\xF0\x9F\x93\xA6",
     "\xF0\x9F\x93"
     "A",
     -1},                                 // a character against its bytes cut short
    {"\xE0\x80\xAF", "/", 1},             // an overlong '/' is not '/'
    {"\xED\xA0\x80", "\xEF\xBF\xBF", 1},  // an encoded surrogate is stray bytes
    {"\xF0\x9F\x93\xA6", "я", 1},
};

TEST(CollationTest, OrdersPairsBothWays)
{
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(sign(compareCaseInsensitive(c.a, c.b)), c.expected);
        // Swapping the arguments must flip the sign; for equal pairs -0 is still 0, so they need
        // no branch of their own.
        EXPECT_EQ(sign(compareCaseInsensitive(c.b, c.a)), -c.expected);
        // Comparing the keys byte by byte must agree with the collation, equality included: "ЁЛКА"
        // and "ёлка" need identical keys.
        EXPECT_EQ(sign(engine::byteOrderKey(c.a).compare(engine::byteOrderKey(c.b))), c.expected) << "byte-order keys";
    }
}

// A server computes the keys with translate(text, from, to); it must give byteOrderKey's bytes
// for every character it can store.
TEST(CollationTest, ServerReplacementsGiveTheByteOrderKey)
{
    const engine::ByteOrderReplacements replacements = engine::byteOrderReplacements();
    // As QString, a position counts UTF-16 units and not UTF-8 bytes, so a place in `from` is the
    // place of its replacement in `to`.
    const QString from = QString::fromStdString(replacements.from);
    const QString to = QString::fromStdString(replacements.to);
    ASSERT_EQ(from.size(), to.size());
    // Starts at 1 because PostgreSQL text cannot hold a zero character. Below 0x800 each character
    // is a single UTF-16 unit, which lets mid(place, 1) take a whole one.
    for (char32_t character = 1; character < 0x800; ++character) {
        const QString text = QString::fromUcs4(&character, 1);
        const qsizetype place = from.indexOf(text);
        const QString translated = place < 0 ? text : to.mid(place, 1);
        EXPECT_EQ(translated.toStdString(), engine::byteOrderKey(text.toStdString()))
            << "U+" << std::hex << static_cast<int>(character);
    }
}

// An index stays consistent only if the order is transitive over mixed scripts, cases and bytes.
TEST(CollationTest, IsTransitive)
{
    std::vector<std::string> texts;
    for (const OrderCase& c : kOrderCases) {
        texts.emplace_back(c.a);
        texts.emplace_back(c.b);
    }
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            for (const std::string& c : texts) {
                // Equality counts as ordered here, so case variants are tested too: "ЕЛКА" <=
                // "елка" and "елка" <= "ёлка" require "ЕЛКА" <= "ёлка". The work grows with the
                // cube of the texts, and each new order case adds two.
                if (compareCaseInsensitive(a, b) <= 0 && compareCaseInsensitive(b, c) <= 0) {
                    EXPECT_LE(compareCaseInsensitive(a, c), 0) << a << " | " << b << " | " << c;
                }
            }
        }
    }
}

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

class CollationDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        m_db.reset(db);
        // A collation belongs to the connection, not to the database, and CREATE INDEX fails on a
        // name the connection does not know, so this comes first.
        ASSERT_EQ(engine::registerCollation(db), SQLITE_OK);
        execute("CREATE TABLE Goods (Name TEXT)");
        execute("CREATE INDEX ByName ON Goods (Name COLLATE RUNOCASE)");
        // The names go in unsorted and after the index exists, so each insert finds its place
        // through the collation.
        for (const char* name : {"Жук", "ель", "яблоко", "Ёлка", "Zebra", "арбуз", "Ёж", "Апельсин", "елка"}) {
            execute(std::string("INSERT INTO Goods VALUES ('") + name + "')");
        }
    }

    void execute(const std::string& sql)
    {
        ASSERT_EQ(sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    // Returns the first column of each row, binding `parameters` to the question marks in order.
    // The column must not be NULL, as std::string cannot be built from the null pointer SQLite
    // gives for it.
    std::vector<std::string> names(const std::string& sql, const std::vector<std::string>& parameters = {})
    {
        sqlite3_stmt* raw = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr), SQLITE_OK) << sql;
        Statement statement(raw, &sqlite3_finalize);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it keep its
            // own copy of the text.
            sqlite3_bind_text(raw, static_cast<int>(i + 1), parameters[i].c_str(), -1, SQLITE_TRANSIENT);
        }
        std::vector<std::string> result;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            result.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
        }
        return result;
    }

    // Gives an empty string when all names sort before `key`. The collation is spelled out for
    // both the comparison and the ordering, since the column is declared without one and would
    // otherwise compare as BINARY.
    std::string firstAtOrAfter(const std::string& key)
    {
        const std::vector<std::string> found = names(
            "SELECT Name FROM Goods WHERE Name >= ? COLLATE RUNOCASE ORDER BY Name COLLATE RUNOCASE LIMIT 1", {key});
        return found.empty() ? std::string() : found.front();
    }

    Database m_db{nullptr, &sqlite3_close};
};

TEST_F(CollationDatabaseTest, IndexKeepsAlphabeticalOrder)
{
    const std::vector<std::string> expected = {"Zebra", "Апельсин", "арбуз", "елка",  "ель",
                                               "Ёж",    "Ёлка",     "Жук",   "яблоко"};
    EXPECT_EQ(names("SELECT Name FROM Goods ORDER BY Name COLLATE RUNOCASE"), expected);
    // INDEXED BY makes the statement fail if ByName cannot serve it, so the rows are read through
    // the index; the comparison with '' lets all names pass.
    EXPECT_EQ(names("SELECT Name FROM Goods INDEXED BY ByName WHERE Name >= '' COLLATE RUNOCASE"), expected);
    EXPECT_EQ(names("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(CollationDatabaseTest, SeekLandsOnFirstNameAtOrAfterKey)
{
    // "ез" lands on "елка" because л follows з. "ЁЖИК" is longer than "Ёж" and so passes it,
    // stopping at "Ёлка". "ЯБЛОКО!" lies beyond the last name, so nothing is found.
    const struct {
        const char* key;
        const char* found;
    } seeks[] = {
        // clang-format off
        {"", "Zebra"},
        {"ЕЛЬ", "ель"},
        {"ез", "елка"},
        {"ё", "Ёж"},
        {"ЁЖИК", "Ёлка"},
        {"е", "елка"},
        {"ж", "Жук"},
        {"ЯБЛОКО!", ""},
        // clang-format on
    };
    for (const auto& seek : seeks) {
        EXPECT_EQ(firstAtOrAfter(seek.key), seek.found) << seek.key;
    }
}

// Sorted by the collation; neighbours differ at every kind of character, including ones that
// share a fraction digit and are followed by characters in the opposite order.
std::vector<std::string> sortedSample()
{
    // The s suffix keeps the zero bytes: "\0z"s holds two bytes, where a plain literal would be
    // cut to an empty text.
    std::vector<std::string> texts = {
        "",
        "\0z"s,
        "a\0z"s,
        "a\x01"
        "a",
        "\x01z",
        "\x02"
        "a",
        " ",
        "007",
        "1z",
        "2a",
        "Zebra",
        "zebra b",
        "a\x7Fz",
        "a\xC3\xA9z",
        "A\xC3\xAA"
        "a",
        "арбуз",
        "Ель",
        "елка",
        "ЕЛЬНИК",
        "Ёж",
        "ёлка",
        "Жук",
        "Болт М10",
        "Болт М8",
        "болты",
        "яблоко",
        "я\xD1\x93z",
        "Я\xD1\x94"
        "a",
        "\x80",
        "\xFF",
    };
    std::sort(texts.begin(), texts.end(),
              [](const std::string& a, const std::string& b) { return compareCaseInsensitive(a, b) < 0; });
    return texts;
}

TEST(CollationFractionTest, GrowsWithCollationOrder)
{
    const std::vector<std::string> texts = sortedSample();
    for (std::size_t i = 1; i < texts.size(); ++i) {
        // Equal fractions are allowed, because a double has room for only so many leading
        // characters and longer texts can differ beyond them.
        EXPECT_LE(collationFraction(texts[i - 1]), collationFraction(texts[i])) << texts[i - 1] << " | " << texts[i];
    }
    // With growth shown by the loop, checking the two ends bounds all the fractions between them.
    EXPECT_GE(collationFraction(texts.front()), 0.0);
    EXPECT_LT(collationFraction(texts.back()), 1.0);
}

// Characters with fraction digits of their own, in collation order.
const std::vector<std::string> kAlphabet = {
    " ", "0", "9", "a", "z", "а", "б", "в", "г", "д", "е", "ё", "ж", "з", "и", "й", "к", "л", "м",
    "н", "о", "п", "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
};

TEST(CollationFractionTest, SeparatesEveryLetterAndDigit)
{
    const std::vector<std::string>& alphabet = kAlphabet;
    for (std::size_t i = 1; i < alphabet.size(); ++i) {
        EXPECT_LT(collationFraction(alphabet[i - 1]), collationFraction(alphabet[i])) << alphabet[i];
    }
    // The words differ first at the sixth letter, so the fraction must still tell и from ь at that
    // depth.
    EXPECT_LT(collationFraction("гвозди"), collationFraction("гвоздь"));
    EXPECT_EQ(collationFraction("ГВОЗДИ"), collationFraction("гвозди"));
}

TEST(CollationFractionTest, TextAtFractionLandsAtOrBeforeTheText)
{
    for (const std::string& text : sortedSample()) {
        const std::string found = textAtFraction(collationFraction(text));
        EXPECT_LE(compareCaseInsensitive(found, text), 0) << text << " -> " << found;
        // The text found may be shorter than the original but must give exactly the same fraction,
        // so going back and forth does not drift.
        EXPECT_EQ(collationFraction(found), collationFraction(text)) << text << " -> " << found;
    }
    EXPECT_EQ(textAtFraction(collationFraction("ГВОЗДИ строительные")), "гвозди");
    EXPECT_EQ(textAtFraction(collationFraction("Ёлка")), "ёлка");
}

TEST(CollationFractionTest, TextAtFractionRestoresShortLowerCaseText)
{
    for (const std::string& first : kAlphabet) {
        for (const std::string& second : kAlphabet) {
            for (const std::string& third : kAlphabet) {
                const std::string text = first + second + "ж" + third;
                // Four characters must survive whole, a leading or trailing space included. ASSERT
                // stops at the first mismatch instead of reporting up to 38 * 38 * 38 = 54872 of
                // them.
                ASSERT_EQ(textAtFraction(collationFraction(text)), text);
            }
        }
    }
}

TEST(CollationFractionTest, TextAtFractionGrowsAndStaysInRange)
{
    EXPECT_EQ(textAtFraction(-0.5), "");
    EXPECT_EQ(textAtFraction(0.0), "");
    std::string previous;
    // Runs on to 1.10, past the valid range, where the text must still keep its order and have a
    // fraction below 1.
    for (int step = 1; step <= 110; ++step) {
        const double fraction = step / 100.0;
        const std::string text = textAtFraction(fraction);
        EXPECT_LE(compareCaseInsensitive(previous, text), 0) << fraction;
        // The small allowance covers rounding when the text is turned back into a fraction.
        EXPECT_LE(collationFraction(text), fraction + 1e-9) << fraction;
        EXPECT_LT(collationFraction(text), 1.0) << fraction;
        previous = text;
    }
}

}  // namespace
