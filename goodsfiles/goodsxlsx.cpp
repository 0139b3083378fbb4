/*
 * Writes the products of the table to an xlsx workbook through libxlsxwriter: a row of titles,
 * then a row for each product that forEachProduct hands over, with a formula for its total. Rows
 * must be written from the top down, since in constant memory mode the library cannot go back to
 * an earlier one. A guard closes the workbook if the export throws; on success it gives the
 * workbook up to the final close, whose result tells whether the file was written.
 */
#include "goodsxlsx.h"

#include "csvrecords.h"
#include "goodsexport.h"
#include "shortestdoubles.h"

#include <xlsxwriter.h>

#include <memory>

namespace {

// The file's columns, then the total.
constexpr lxw_col_t kTotal = stock::kFileColumns.size();
// Widths in characters, in the order of the columns. A column added to kFileColumns leaves the
// last width here 0 until a number is added.
constexpr double kWidths[kTotal + 1] = {10, 16, 16, 14, 16};

// The spreadsheet's number format for money as the locale shows it: grouped digits, its
// decimals, its symbol before or after.
std::string currencyFormat(const dataset::RegionalSettings& locale)
{
    // Two decimals, the symbol "₽" and currencyFormat 3 give #,##0.00 "₽".
    std::string format = "#,##0";
    if (locale.currencyDecimals > 0) {
        format += "." + std::string(static_cast<std::size_t>(locale.currencyDecimals), '0');
    }
    if (locale.currencySymbol.isEmpty()) {
        return format;
    }
    // Quoted, so that the spreadsheet shows the symbol's characters as they are and does not read
    // them as format codes.
    const std::string symbol = "\"" + locale.currencySymbol.toStdString() + "\"";
    // 0 and 2 put the symbol before the number, 1 and 3 after it; 2 and 3 add a space between.
    const bool before = locale.currencyFormat == 0 || locale.currencyFormat == 2;
    const std::string space = locale.currencyFormat >= 2 ? " " : "";
    return before ? symbol + space + format : format + space + symbol;
}

// The cell formats of the sheet, owned by its workbook.
struct Formats {
    lxw_format* title;
    lxw_format* number;
    lxw_format* money;
};

Formats formatsOf(lxw_workbook* workbook, const dataset::RegionalSettings& locale)
{
    Formats formats{workbook_add_format(workbook), workbook_add_format(workbook), workbook_add_format(workbook)};
    format_set_bold(formats.title);
    format_set_align(formats.title, LXW_ALIGN_CENTER);
    // No digit grouping, so article 12345 is not shown as 12,345.
    format_set_num_format(formats.number, "0");
    format_set_num_format(formats.money, currencyFormat(locale).c_str());
    return formats;
}

void writeNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const engine::Value& value, lxw_format* format)
{
    // A value that is neither a real nor an integer, a null for one, writes nothing and leaves the
    // cell empty.
    if (const auto* real = std::get_if<double>(&value)) {
        worksheet_write_number(sheet, row, column, *real, format);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        worksheet_write_number(sheet, row, column, static_cast<double>(*integer), format);
    }
}

// A name as text, the article number as a whole number, a price as money.
void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const engine::Value& value,
               const Formats& formats)
{
    switch (stock::kFileColumns[column].type) {
    case engine::ColumnType::String:
        if (const auto* name = std::get_if<std::string>(&value)) {
            worksheet_write_string(sheet, row, column, name->c_str(), nullptr);
        }
        break;
    case engine::ColumnType::AutoInc:
        writeNumber(sheet, row, column, value, formats.number);
        break;
    case engine::ColumnType::Float:
        writeNumber(sheet, row, column, value, nullptr);
        break;
    case engine::ColumnType::Currency:
        writeNumber(sheet, row, column, value, formats.money);
        break;
    }
}

// "C2" for the third column of the sheet's second row (row 1, counted from 0).
std::string cellName(lxw_row_t row, int column)
{
    // A single letter, so only column indexes 0 to 25 can be named.
    return std::string(1, static_cast<char>('A' + column)) + std::to_string(row + 1);
}

void writeProduct(lxw_worksheet* sheet, lxw_row_t row, const ExportedProduct& product, const Formats& formats)
{
    // The titles take row 0, so a product's row index is also its count, and the limit itself is
    // still allowed.
    if (row > kMostProductsInASheet) {
        throw GoodsFileError("more goods than a sheet's " + std::to_string(kMostProductsInASheet)
                             + " rows hold: export them to a CSV file");
    }
    for (lxw_col_t column = 0; column < kTotal; ++column) {
        writeCell(sheet, row, column, *product[column], formats);
    }
    const auto* kol = std::get_if<double>(product[stock::kKolField]);
    const auto* cena = std::get_if<double>(product[stock::kCenaField]);
    // Without both numbers the total stays empty.
    if (kol != nullptr && cena != nullptr) {
        const std::string formula = "=" + cellName(row, stock::kKolField) + "*" + cellName(row, stock::kCenaField);
        // The result is stored beside the formula, for programs that show the file without
        // calculating: =C2*D2 with 2.5 and 40 carries 100.
        worksheet_write_formula_num(sheet, row, kTotal, formula.c_str(), formats.money, *kol * *cena);
    }
}

}  // namespace

std::uint64_t exportWorkbook(engine::StoredTable& table, engine::FreshFile& to, const dataset::RegionalSettings& locale)
{
    // The library writes numbers with 16 significant digits, too few for some doubles.
    const ShortestDoubles exactNumbers;
    // Constant memory: each row goes to the file as it is written, whatever the number of goods.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(to.path().c_str(), &options);
    if (workbook == nullptr) {
        throw GoodsFileError("cannot be written");
    }
    // Closing also frees the workbook and its formats, so it must happen once on every way out.
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook*)> unfinished(workbook,
                                                                      [](lxw_workbook* left) { workbook_close(left); });
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Товары");
    const Formats formats = formatsOf(workbook, locale);
    for (lxw_col_t column = 0; column <= kTotal; ++column) {
        const char* title = column < kTotal ? stock::kFileColumns[column].title : stock::kTotalTitle;
        worksheet_set_column(sheet, column, column, kWidths[column], nullptr);
        worksheet_write_string(sheet, 0, column, title, formats.title);
    }
    // Keeps the titles in view while the goods scroll.
    worksheet_freeze_panes(sheet, 1, 0);
    std::uint64_t written = 0;
    try {
        lxw_row_t row = 0;
        written = forEachProduct(table,
                                 [&](const ExportedProduct& product) { writeProduct(sheet, ++row, product, formats); });
    } catch (...) {
        // Closes the workbook before the error travels on; the result of closing is dropped, as
        // the first error is the one to report.
        unfinished.reset();
        throw;
    }
    // Released first, because workbook_close frees the workbook even when it fails and the guard
    // would close it a second time.
    if (workbook_close(unfinished.release()) != LXW_NO_ERROR) {
        throw GoodsFileError("cannot be written");
    }
    return written;
}
