#pragma once

#include "csvrecords.h"

#include <engine/freshfile.h>
#include <engine/storedtable.h>

#include <cstdint>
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
