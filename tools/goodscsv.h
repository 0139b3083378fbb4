#pragma once

#include <engine/storedtable.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// The goods as CSV text (RFC 4180): a header "Number,Name,Kol,Cena", then one row per product
// in article order; names quoted, quantities and prices with every digit their doubles need, in
// the C locale (a point before the fraction). For spreadsheets set to Russian conventions the
// dialect can use ";" between fields and a comma before the fraction, and begin with a
// byte-order mark.
struct CsvDialect {
    char separator = ',';
    char decimalMark = '.';
    bool byteOrderMark = false;

    // ";" and "," as spreadsheets in Russian locales expect.
    static CsvDialect semicolons();
};

// A row of a CSV file that cannot be a product: "line 12, column Kol: 'x' is not a number".
class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes every product of `table` to the file at `path`. Returns how many.
std::uint64_t exportGoods(engine::StoredTable& table, const std::string& path, const CsvDialect& dialect);

// Reads and checks every row of the file at `path` first: the header names the columns Name,
// Kol and Cena (in any order, letter case ignored; others, such as Number, are ignored), and
// every row needs a name of at most 10 characters and two numbers. The first row that fails
// throws CsvError and nothing is written. Then all rows are stored as new products (the table
// numbers them) in one transaction. A byte-order mark is skipped. Returns how many.
std::uint64_t importGoods(const std::string& path, engine::StoredTable& table, const CsvDialect& dialect);
