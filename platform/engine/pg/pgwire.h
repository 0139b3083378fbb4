#pragma once

#include <engine/sql/sqlconnection.h>
#include <engine/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pg_result;

namespace engine {

// How values travel between the engine and the server: libpq's binary format for parameters,
// results and COPY rows, each value of one of these types.
enum class PgType { Int8, Int4, Float8, Text, Bool };

// The server's type for `type`, and the type a value of the SQL table travels in.
unsigned int oidOf(PgType type);
PgType pgTypeOf(sql::SqlType type);

// The value in the binary format of `type`, appended to `bytes`; false for a blank value (SQL
// NULL). Throws EngineError when the value does not fit the type.
bool encodeValue(PgType type, const Value& value, std::string& bytes);
// A value the server sent in the binary format of its type (a text for any type not known here).
Value decodeValue(unsigned int type, const char* bytes, int length);

// The binary COPY format: its header, each row as its field count and every field as its length
// (-1 for NULL) and bytes, and the end.
std::string copyHeader();
void appendCopyRow(std::string& buffer, const std::vector<PgType>& types, const std::vector<Value>& row);
void appendCopyEnd(std::string& buffer);

// A libpq result, freed when the handle goes.
struct PgResultFree {
    void operator()(pg_result* result) const;
};
using PgResultHandle = std::unique_ptr<pg_result, PgResultFree>;

// The rows a statement returned, as engine values. Owns libpq's result.
class PgResult {
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&&) = delete;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    Value value(int row, int column) const;
    // The first column of the first row; blank when there is none.
    Value scalar() const;
    // Every row, every column.
    std::vector<sql::SqlRow> all() const;
    // How many rows a command changed (or a query returned).
    std::int64_t changed() const;

private:
    pg_result* m_result;
};

}  // namespace engine
