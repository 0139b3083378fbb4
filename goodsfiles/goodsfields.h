#pragma once

#include <dataset/regionalsettings.h>
#include <stock/goodscolumns.h>

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What a file of goods is read for: products to add (a name, a quantity and a price each), a
// delivery (an article or a name, a quantity, a price where a product is new), or the quantities
// a stock count found (an article and a quantity each).
enum class GoodsUse { Import, Receipt, Count };

// Where the goods' columns are in the records of a file, and how many fields each record has.
// A column is named as the table names it (Number, Name, Kol, Cena) or as the window's grid
// titles it ("Артикул", "Наименование", "Количество, кг", "Цена, руб"), letter case aside
// (stock::kFileColumns); other columns are ignored. A column the use does not need may be
// missing.
struct GoodsHeader {
    char separator = ',';
    std::size_t fields = 0;
    // The field of each column of stock::kFileColumns, in that order; none where it is missing.
    std::array<std::optional<std::size_t>, stock::kFileColumns.size()> columns{};
    // A column named by its Russian title: the file is a spreadsheet's in Russian.
    bool russian = false;
    // The line is not UTF-8: the file is in Windows-1251, as spreadsheets in Russian save it.
    bool windows1251 = false;

    // Reads the header line, whose fields are separated by `separator`, or when none is given
    // by the first of ';', ',' and a tab that makes it name every column `use` needs. Throws
    // GoodsFileError naming what is missing.
    static GoodsHeader of(const std::string& line, std::optional<char> separator, GoodsUse use = GoodsUse::Import);
    // The header of a sheet whose first row holds `titles`, found at `place` ("row 1"). Throws
    // GoodsFileError naming what is missing.
    static GoodsHeader ofTitles(const std::vector<std::string>& titles, GoodsUse use, const std::string& place);
};

// How the numbers of a file of goods may be written: as this program exports them (a point
// before the fraction, an exponent allowed), or as a spreadsheet shows them in the user's locale
// ("1 234,50 ₽": the locale's grouping and currency symbol, the file's decimal mark).
struct NumberStyle {
    QChar decimalMark;
    QString grouping;  // empty: none
    QStringList currencySymbols;

    // A file separated by ';' is a spreadsheet's in a locale with a decimal comma, and one whose
    // header is in Russian a spreadsheet's in Russian, whatever the user's locale: a decimal comma
    // (in a file separated by ',' such numbers are quoted) and digits grouped by spaces. Any
    // other file takes the locale's decimal mark, and the locale's grouping is taken where the
    // file's is not Russian. A point is taken for a decimal comma too where it cannot mean
    // anything else. Where the locale's currency is the rouble, a file in Windows-1251, which has
    // no "₽", may write it as "р.", "руб." or "?".
    static NumberStyle of(const GoodsHeader& header, const dataset::RegionalSettings& locale);
};

// A number written in `style`, spaces around it allowed: one sign at most, a currency symbol
// before or after, digits grouped by threes, one decimal mark, an exponent. Nothing else.
std::optional<double> readNumber(const std::string& field, const NumberStyle& style);

// A name as a CSV file holds it: a name that a spreadsheet would take for a formula (beginning with
// "=", "+", "-", "@", a tab or a carriage return) gets an apostrophe before it, as does a name
// beginning with an apostrophe before such a character or another apostrophe.
std::string markedName(const std::string& name);
// The name a CSV field holds: the apostrophe of markedName taken off again.
std::string unmarkedName(const std::string& field);

// A field as an error message quotes it: at most 40 characters of it, "…" for the rest.
std::string quotedField(const std::string& field);
