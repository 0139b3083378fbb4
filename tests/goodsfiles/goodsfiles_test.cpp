// The fields of a file of goods: numbers as exported or as a spreadsheet shows them, names kept
// from being taken for formulas, the header with its separator, bad fields quoted briefly; and
// the numbers of a workbook printed exactly.
#include <csvrecords.h>
#include <goodsfields.h>
#include <shortestdoubles.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Sets just the currency and keeps the default separators, which the cases below show to be a
// comma between thousands and a decimal point.
const dataset::RegionalSettings kEnglish = [] {
    dataset::RegionalSettings locale;
    locale.currencySymbol = QStringLiteral("$");
    return locale;
}();

// No thousands separator and no currency sign, so a number here is digits with a decimal mark.
dataset::RegionalSettings plainC()
{
    dataset::RegionalSettings locale;
    locale.thousandSeparator.clear();
    locale.currencySymbol.clear();
    return locale;
}

// A number style with a label that tells in a failure message which combination of header and
// locale was being read.
struct Style {
    const char* name;
    NumberStyle style;
};

// The style of the numbers of a file that begins with `header`, read in `locale`.
Style styleOf(const char* name, const char* header, const dataset::RegionalSettings& locale)
{
    // Without a given separator the header line itself decides it, so the style depends on the
    // line's separator, titles and encoding as well as on the locale.
    return {name, NumberStyle::of(GoodsHeader::of(header, std::nullopt), locale)};
}

// "Наименование;Количество, кг;Цена, руб" in Windows-1251.
const char* const kRussianHeaderIn1251 = "\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5;\xCA\xEE\xEB\xE8"
                                         "\xF7\xE5\xF1\xF2\xE2\xEE, \xEA\xE3;\xD6\xE5\xED\xE0, \xF0\xF3\xE1";
// The titles hold commas themselves, so they are quoted to keep them from being split at the
// separator.
const char* const kRussianHeaderWithCommas = "Наименование,\"Количество, кг\",\"Цена, руб\"";

TEST(GoodsFields, numbersAreReadAsExportedOrAsASpreadsheetShowsThem)
{
    const dataset::RegionalSettings ru = testsupport::russianSettings();
    const Style ruSemicolons = styleOf("ru ;", "Name;Kol;Cena", ru);
    const Style ruCommas = styleOf("ru ,", "Name,Kol,Cena", ru);
    const Style en = styleOf("en ,", "Name,Kol,Cena", kEnglish);
    const Style cSemicolons = styleOf("C ;", "Name;Kol;Cena", plainC());
    // Windows-1251 has no ₽, so a file saved in it can show "?" in its place. That reading needs
    // both this header and a rouble locale: ruUtf8 and en1251 refuse "95,00 ?" below.
    const Style ru1251 = styleOf("ru, Windows-1251 ;", kRussianHeaderIn1251, ru);
    const Style ruUtf8 = styleOf("ru, Russian titles ;", "Наименование;Количество, кг;Цена, руб", ru);
    const Style en1251 = styleOf("en, Windows-1251 ;", kRussianHeaderIn1251, kEnglish);
    const Style cRussianTitles = styleOf("C, Russian titles ,", kRussianHeaderWithCommas, plainC());
    // Russian titles outweigh the English locale: "0,30000000000000004" is read with a decimal
    // comma, while "1,234.5", with its English grouping, is refused.
    const Style enRussianTitles = styleOf("en, Russian titles ,", kRussianHeaderWithCommas, kEnglish);
    // Each case refers to one of the styles above instead of copying it. Spaces between thousands
    // may be plain, no-break or narrow no-break: "1 234,50 ₽" loses its space and sign, and its
    // comma becomes the decimal point, giving 1234.5. A plain "120.5" is read in a Russian file
    // too.
    const struct {
        const Style& style;
        const char* field;
        double value;
    } accepted[] = {
        {ruSemicolons, "95,00 ₽", 95},
        {ruSemicolons, "1 234,50 ₽", 1234.5},
        {ruSemicolons, "1\u202F234,5", 1234.5},
        {ruSemicolons, "1\u00A0234\u00A0567", 1234567},
        {ruSemicolons, "-95,5 ₽", -95.5},
        {ruSemicolons, "120.5", 120.5},
        {ruSemicolons, " 0,1 ", 0.1},
        {ruCommas, "120,5", 120.5},
        {ruCommas, "0.30000000000000004", 0.30000000000000004},
        {en, "$1,234.50", 1234.5},
        {en, "-$5", -5},
        {en, "$-5", -5},
        {en, "1e3", 1000},
        {en, "+7", 7},
        {en, "1.7976931348623157e+308", DBL_MAX},
        {en, "5e-324", 5e-324},
        {en, ".5", 0.5},
        {cSemicolons, "2,675", 2.675},
        {cSemicolons, "2.675", 2.675},
        {ru1251, "95,00 р.", 95},
        {ru1251, "95,00 руб.", 95},
        {ru1251, "95,00 ?", 95},
        {ru1251, "1 234,50 ?", 1234.5},
        {ru1251, "-5,5 ?", -5.5},
        {ru1251, "95,00 ₽", 95},
        {cRussianTitles, "120,5", 120.5},
        {cRussianTitles, "1 234,5", 1234.5},
        {cRussianTitles, "120.5", 120.5},
        {enRussianTitles, "1\u00A0234,25", 1234.25},
        {enRussianTitles, "0,30000000000000004", 0.30000000000000004},
    };
    for (const auto& c : accepted) {
        const auto value = readNumber(c.field, c.style.style);
        // An empty result must not be dereferenced, so a refused field ends the test here.
        ASSERT_TRUE(value.has_value()) << c.style.name << " '" << c.field << "'";
        // Compares exactly, with no tolerance: 0.30000000000000004 must not come back as 0.3.
        EXPECT_EQ(*value, c.value) << c.style.name << " '" << c.field << "'";
    }
    // A separator in the wrong place refuses the field instead of being skipped. In "95,5" the
    // English comma is followed by one digit, not three, and in "1 23,5" the group has two.
    // Foreign signs, doubled signs, digits of other scripts and values beyond the range of a
    // double, such as "1e999", are refused as well.
    const struct {
        const Style& style;
        const char* field;
    } refused[] = {
        {en, "+-1"},
        {en, "--1"},
        {en, "95,5"},
        {en, "1,2345"},
        {en, "1.5.0"},
        {en, ""},
        {en, "."},
        {en, "e5"},
        {en, "1e"},
        {en, "1e999"},
        {en, "12 kg"},
        {en, "95 ₽"},
        {en, "$$5"},
        {en, "1,,234"},
        {en, ",123"},
        {ruSemicolons, "1,5,0"},
        {ruSemicolons, "1.234,5"},
        {ruSemicolons, "$5"},
        {ruSemicolons, "1 23,5"},
        {ruCommas, "١٢٣"},
        {ru1251, "95,00 ??"},
        {ru1251, "?"},
        {ru1251, "95,00 р. ?"},
        {ruUtf8, "95,00 ?"},
        {ruUtf8, "95,00 р."},
        {en1251, "95,00 ?"},
        {en1251, "95,00 р."},
        {cRussianTitles, "95,00 ₽"},
        {enRussianTitles, "1,234.5"},
        {enRussianTitles, "1 234.567,5"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(readNumber(c.field, c.style.style).has_value()) << c.style.name << " '" << c.field << "'";
    }
}

// A name that begins with =, +, -, @, a tab or a carriage return gets an apostrophe in front. So
// does a name whose own apostrophe would be taken for that mark: "'=x" left alone would come back
// as "=x", so it is written "''=x" and loses one apostrophe on reading. "'a" cannot be mistaken
// and stays as it is.
TEST(GoodsFields, namesAStartThatASpreadsheetWouldEvaluateIsMarkedAndComesBackExactly)
{
    const struct {
        const char* name;
        const char* marked;
    } cases[] = {
        // clang-format off
        {"=1+1", "'=1+1"},
        {"+7", "'+7"},
        {"-7", "'-7"},
        {"@sum", "'@sum"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"'=x", "''=x"},
        {"''", "'''"},
        {"'a", "'a"},
        {"'", "'"},
        {"0125", "0125"},
        {"Гвозди", "Гвозди"},
        {"a=b", "a=b"},
        {"", ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(markedName(c.name), c.marked) << c.name;
        // The round trip is checked for unmarked names too, so that reading strips no apostrophe
        // that belongs to the name.
        EXPECT_EQ(unmarkedName(markedName(c.name)), c.name) << c.name;
    }
}

TEST(GoodsFields, aBadFieldIsQuotedByItsFirstFortyCharacters)
{
    EXPECT_EQ(quotedField("x"), "'x'");
    // Exactly forty characters are quoted whole; the ellipsis appears only when something was cut.
    EXPECT_EQ(quotedField(std::string(40, 'a')), "'" + std::string(40, 'a') + "'");
    EXPECT_EQ(quotedField(std::string(1000000, 'a')), "'" + std::string(40, 'a') + "…'");
    std::string cyrillic;
    for (int i = 0; i < 50; ++i) {
        cyrillic += "ж";
    }
    // Each "ж" is two bytes, so forty characters are 80 bytes. Counting bytes would keep twenty
    // letters here, and could split a letter in other text.
    EXPECT_EQ(quotedField(cyrillic), "'" + cyrillic.substr(0, 80) + "…'");
}

TEST(GoodsFields, theHeaderTellsItsSeparatorAndWhereTheColumnsAre)
{
    // The last four numbers are the count of fields and the positions, from 0, of Name, Kol and
    // Cena. Order and letter case are free: "Cena\tKol\tname" puts them at 2, 1 and 0. Commas
    // inside quotes do not count as separators, and spaces around a title or a final carriage
    // return are ignored.
    const struct {
        const char* line;
        char separator;
        std::size_t fields, name, kol, cena;
    } accepted[] = {
        {"Number,Name,Kol,Cena", ',', 4, 1, 2, 3},
        {"Number;Name;Kol;Cena", ';', 4, 1, 2, 3},
        {"Cena\tKol\tname", '\t', 3, 2, 1, 0},
        {"Артикул;Наименование;Количество, кг;Цена, руб;Итого, руб", ';', 5, 1, 2, 3},
        {"Артикул,НАИМЕНОВАНИЕ,\"Количество, кг\",\"Цена, руб\"", ',', 4, 1, 2, 3},
        {" Name , Kol,Cena\r", ',', 3, 0, 1, 2},
    };
    for (const auto& c : accepted) {
        const GoodsHeader header = GoodsHeader::of(c.line, std::nullopt);
        EXPECT_EQ(header.separator, c.separator) << c.line;
        // A header that lacks one of these columns throws, so the three positions are set once it
        // has been returned. Packing them into vectors shows all four numbers in one failure.
        EXPECT_EQ(std::vector<std::size_t>({header.fields, *header.columns[1], *header.columns[2], *header.columns[3]}),
                  std::vector<std::size_t>({c.fields, c.name, c.kol, c.cena}))
            << c.line;
    }
    // Of several missing columns the first is named. In the last case the separator is given as
    // ';', which leaves the line as one field, so Name is not found and the message adds the
    // separator the line really uses.
    const struct {
        const char* line;
        std::optional<char> separator;
        const char* error;
    } refused[] = {
        {"Name,Kol", std::nullopt, "line 1: the header has no column Cena (nor Цена, руб)"},
        {"Name;Kol", std::nullopt, "line 1: the header has no column Cena (nor Цена, руб)"},
        {"Title,Amount", std::nullopt, "line 1: the header has no column Name (nor Наименование)"},
        {"Name,Kol,Cena", ';',
         "line 1: the header has no column Name (nor Наименование); its fields are separated by ','"},
    };
    for (const auto& c : refused) {
        try {
            GoodsHeader::of(c.line, c.separator);
            // Reached only when the header was accepted; otherwise the exact message is compared
            // below.
            ADD_FAILURE() << c.line << " accepted";
        } catch (const GoodsFileError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

// The workbook writer's "%.16G" writes each double in its shortest exact text while the
// conversion is taken over, and with 16 digits again after.
TEST(GoodsFields, numbersArePrintedExactlyWhileAWorkbookIsWritten)
{
    // Prints through the ordinary snprintf, so the same call shows the conversion both taken over
    // and restored.
    const auto printed = [](const char* format, double value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    {
        // Its lifetime is what matters, so it needs a name: an unnamed temporary would be gone
        // before the first case. The inner block ends it ahead of the last check.
        const ShortestDoubles exact;
        // The precision of 16 gives way to as many digits as the value needs. 1234567890123456.7
        // is stored as ...456.75, and "...456.8" is short and still reads back as the same double.
        // Sign and width are kept, and the angle brackets make the padding visible.
        const struct {
            const char* format;
            double value;
            const char* text;
        } cases[] = {
            {"%.16G", 0.30000000000000004, "0.30000000000000004"},
            {"%.16G", 1234567890123456.7, "1234567890123456.8"},
            {"%.16G", 2.2250738585072014e-308, "2.2250738585072014E-308"},
            {"%.16G", 1e22, "1E+22"},
            {"%.16G", -0.5, "-0.5"},
            {"%.16G", 16.7109375, "16.7109375"},
            {"<%+6G>", 0.5, "<  +0.5>"},
            {"<%-5G>", 2, "<2    >"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(printed(c.format, c.value), c.text) << c.format << " " << c.text;
        }
    }
    // Sixteen digits round the value to 0.3000000000000000, and %G drops the trailing zeros.
    EXPECT_EQ(printed("%.16G", 0.30000000000000004), "0.3");
}

}  // namespace
