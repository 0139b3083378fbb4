#pragma once

#include "goodsrows.h"

#include <QStringView>

// The rows of a workbook's sheet, read by a format's reader (xlsx, ods) a row at a time: blank
// rows passed over, the header taken from the first row that is not blank, and the limits that
// keep memory bounded whatever the file: on a cell's text, a row's cells and text, and the
// sheet's rows. A place is a cell's address ("C7").
class SheetRows : public GoodsRows {
public:
    static constexpr std::size_t kLongestCell = 128 * 1024;
    static constexpr std::size_t kLongestRow = 1024 * 1024;
    static constexpr std::size_t kMostColumns = 16384;
    static constexpr int kMostRows = 1048576;
    // The largest part of a workbook read, inflated: a sheet of kMostRows rows fits.
    static constexpr std::uint64_t kLargestPart = std::uint64_t{2} << 30;

    const GoodsHeader& header() const override { return m_header; }
    bool next(GoodsRow& row) override;
    std::string placeOf(int line, std::size_t column) const override;

protected:
    // Reads rows up to the header; the format's constructor calls it once it can read rows.
    // Throws GoodsFileError when the sheet has no row or the header lacks a column.
    void readHeader(GoodsUse use);
    // The next row of the sheet, blank or not, its `line` its number; false after the last.
    virtual bool readRow(GoodsRow& row) = 0;

    // Puts `cell` into column `column` of `row` (empty cells before it as needed), its text
    // counted in `rowBytes`. Throws GoodsFileError beyond the column or row limits.
    static void place(GoodsRow& row, std::size_t column, GoodsCell&& cell, std::size_t& rowBytes);
    // Appends `characters` to the text of the cell at `line`, `column`. Throws GoodsFileError
    // beyond kLongestCell.
    static void appendText(std::string& text, QStringView characters, int line, std::size_t column);
    // Checks that row `line` may follow row `previous`. Throws GoodsFileError.
    static void checkRowNumber(int line, int previous);

private:
    GoodsHeader m_header;
};

// The letters of a sheet's column, from 0: "A", "Z", "AA", "XFD".
std::string columnLetters(std::size_t column);
// The column of an address's letters ("C7": 2); none when it does not begin with one.
std::optional<std::size_t> columnOfAddress(QStringView address);
