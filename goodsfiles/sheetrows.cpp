/*
 * Holds what the workbook readers share: passing over blank rows, taking the header, enforcing the
 * limits and converting column addresses. next draws raw rows from the format's readRow, which in
 * turn stores its cells through place and builds their text through appendText. readHeader uses
 * next as well, so the header is simply the first row that is not blank.
 */
#include "sheetrows.h"

namespace {

bool isBlank(const GoodsRow& row)
{
    // A text cell without characters is blank too, but a formula, date or truth value makes the
    // row count even though its text is empty.
    for (const GoodsCell& cell : row.cells) {
        if (cell.kind != GoodsCell::Kind::Empty && !(cell.kind == GoodsCell::Kind::Text && cell.text.empty())) {
            return false;
        }
    }
    return true;
}

std::string rowNamed(int line)
{
    return "row " + std::to_string(line);
}

// A title that is not text becomes an empty one, which keeps the titles after it in their columns.
std::string titleOf(const GoodsCell& cell)
{
    return cell.kind == GoodsCell::Kind::Text ? cell.text : std::string();
}

}  // namespace

bool SheetRows::next(GoodsRow& row)
{
    do {
        // readRow implementations add to the row and rely on finding it without cells.
        row.cells.clear();
        if (!readRow(row)) {
            return false;
        }
    } while (isBlank(row));
    return true;
}

std::string SheetRows::placeOf(int line, std::size_t column) const
{
    return "cell " + columnLetters(column) + std::to_string(line);
}

void SheetRows::readHeader(GoodsUse use)
{
    GoodsRow row;
    if (!next(row)) {
        throw GoodsFileError("the sheet is empty: the header is missing");
    }
    std::vector<std::string> titles;
    for (const GoodsCell& cell : row.cells) {
        titles.push_back(titleOf(cell));
    }
    m_header = GoodsHeader::ofTitles(titles, use, rowNamed(row.line));
}

void SheetRows::place(GoodsRow& row, std::size_t column, GoodsCell&& cell, std::size_t& rowBytes)
{
    if (column >= kMostColumns) {
        throw GoodsFileError(rowNamed(row.line) + ": more than " + std::to_string(kMostColumns) + " columns");
    }
    rowBytes += cell.text.size();
    if (rowBytes > kLongestRow) {
        throw GoodsFileError(rowNamed(row.line) + ": longer than " + std::to_string(kLongestRow) + " bytes");
    }
    // The row grows only as far as its last filled column. A second cell for the same column
    // replaces the first, though the text of both stays counted.
    if (row.cells.size() <= column) {
        row.cells.resize(column + 1);
    }
    row.cells[column] = std::move(cell);
}

void SheetRows::appendText(std::string& text, QStringView characters, int line, std::size_t column)
{
    text += characters.toUtf8().toStdString();
    // The limit is in UTF-8 bytes, not in characters.
    if (text.size() > kLongestCell) {
        throw GoodsFileError("cell " + columnLetters(column) + std::to_string(line) + ": longer than "
                             + std::to_string(kLongestCell) + " bytes");
    }
}

void SheetRows::checkRowNumber(int line, int previous)
{
    if (line <= previous || line > kMostRows) {
        throw GoodsFileError("the workbook is damaged: row " + std::to_string(line) + " after row "
                             + std::to_string(previous));
    }
}

std::string columnLetters(std::size_t column)
{
    std::string letters;
    // There is no zero digit, hence the shift by one at each step: column 27 starts as 28, gives
    // 'B', leaves 1, gives 'A', and the result is "AB".
    for (std::size_t left = column + 1; left > 0; left = (left - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (left - 1) % 26));
    }
    return letters;
}

std::optional<std::size_t> columnOfAddress(QStringView address)
{
    std::size_t column = 0;
    qsizetype at = 0;
    // The reverse of columnLetters: "AB12" gives 1, then 1 × 26 + 2 = 28, so column 27. Stopping
    // after four letters keeps the number small, while still letting it exceed kMostColumns so
    // that place refuses it.
    for (; at < address.size() && address[at] >= QLatin1Char('A') && address[at] <= QLatin1Char('Z') && at < 4; ++at) {
        column = column * 26 + static_cast<std::size_t>(address[at].unicode() - 'A' + 1);
    }
    if (at == 0) {
        return std::nullopt;
    }
    return column - 1;
}
