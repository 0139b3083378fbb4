#pragma once

#include "csvrecords.h"

#include <dataset/regionalsettings.h>
#include <engine/freshfile.h>
#include <engine/storedtable.h>

#include <cstdint>
#include <optional>
#include <string>

// The goods as CSV text (RFC 4180): a header "Number,Name,Kol,Cena", then one row per product
// in article order; names quoted, a name a spreadsheet would take for a formula marked with an
// apostrophe (markedName); quantities and prices with every digit their doubles need, in the C
// locale (a point before the fraction). For spreadsheets set to Russian conventions the dialect
// can use ";" between fields and a comma before the fraction, and begin with a byte-order mark.
struct CsvDialect {
    char separator = ',';
    char decimalMark = '.';
    bool byteOrderMark = false;

    // ";" and "," as spreadsheets in Russian locales expect.
    static CsvDialect semicolons();
};

// Writes every product of `table` to the file `to`, which the caller then puts in place. Returns
// how many. Throws FileWriteError when the file cannot be written, EngineError when the table
// cannot be read.
std::uint64_t exportGoods(engine::StoredTable& table, engine::FreshFile& to, const CsvDialect& dialect);

// Reads and checks every row of the file at `path` first, line by line: the header names the
// columns (GoodsHeader; its separator told from it unless `separator` forces one), every row has
// as many fields as the header, a name of at most 10 characters and two numbers as
// exportGoods writes them or as a spreadsheet in `locale` shows them (readNumber). The first row
// that fails throws GoodsFileError naming its line, and nothing is written. Then all rows are stored
// as new products (the table numbers them) in one transaction. Returns how many.
std::uint64_t importGoods(const std::string& path, engine::StoredTable& table, std::optional<char> separator,
                          const dataset::RegionalSettings& locale);
