#pragma once

#include "csvrecords.h"
#include "goodsfields.h"

#include <engine/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One cell of a row of a file of goods, as the file holds it. A CSV file holds text only; a
// workbook holds each cell by its type, and what is not a plain value is told as such, so that a
// goods column can refuse it.
struct GoodsCell {
    enum class Kind {
        Empty,
        Text,     // `text`, as it is
        Number,   // `number`, exactly as stored
        Date,     // a date or a time
        Formula,  // a value computed from others
        Truth,    // a true/false value
        Failure,  // an error value such as #DIV/0!
    };
    Kind kind = Kind::Empty;
    std::string text;
    double number = 0;
};

// A row of a file: its cells from the first column on, and the line or row of the file where it
// begins, from 1.
struct GoodsRow {
    std::vector<GoodsCell> cells;
    int line = 0;
};

// How to read a file of goods: ';' or another separator forced on a CSV file, and the sheet of
// a workbook by its name (the first one when empty).
struct GoodsFileOptions {
    std::optional<char> separator;
    std::string sheet;
};

// The rows of a file of goods one at a time, the header read first: a CSV file or a workbook,
// never held whole in memory. Owned by the reader; the file stays open while it lives.
class GoodsRows {
public:
    virtual ~GoodsRows() = default;

    // Where the goods' columns are, read from the first row that is not blank.
    virtual const GoodsHeader& header() const = 0;
    // The next row below the header that is not blank; false after the last. Throws
    // GoodsFileError where the file breaks its format.
    virtual bool next(GoodsRow& row) = 0;
    // A cell as messages name it: "line 3" in a CSV file, "cell C3" in a sheet.
    virtual std::string placeOf(int line, std::size_t column) const = 0;
    // How much of the file is read, and of how much, for a progress bar.
    virtual std::uint64_t done() const = 0;
    virtual std::uint64_t size() const = 0;
};

// The rows of the file at `path` for `use`: a workbook (xlsx or ods) when the file is a zip
// archive, otherwise CSV. Throws GoodsFileError when it cannot be read or its header lacks a
// column `use` needs.
std::unique_ptr<GoodsRows> openGoodsRows(const std::string& path, GoodsUse use, const GoodsFileOptions& options);

// The values of one row's goods columns, checked: each read throws GoodsFileError naming the
// cell ("line 3, column Kol: 'x' is not a number").
class GoodsValues {
public:
    GoodsValues(const GoodsRows& rows, const NumberStyle& style) : m_rows(rows), m_style(style) {}

    // The value of column `column` of stock::kFileColumns in `row`, as its type takes it: a name
    // of at most the table's size, an article number (a whole number above 0), or a number. Null
    // where the cell is empty or the file lacks the column, when it is not `required`.
    engine::Value value(const GoodsRow& row, std::size_t column, bool required) const;
    // Throws GoodsFileError naming the cell of `column` in `row` and why it is refused.
    [[noreturn]] void fail(const GoodsRow& row, std::size_t column, const std::string& why) const;

private:
    const GoodsCell* valueCell(const GoodsRow& row, std::size_t column, bool required) const;
    std::string name(const GoodsRow& row, std::size_t column, const GoodsCell& cell) const;
    double number(const GoodsRow& row, std::size_t column, const GoodsCell& cell) const;

    const GoodsRows& m_rows;
    NumberStyle m_style;
};
