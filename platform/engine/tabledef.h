#pragma once

#include <string>
#include <vector>

namespace engine {

enum class ColumnType {
    AutoInc,   // integer assigned by the engine when a row is stored; never written by clients
    String,    // text of at most `size` characters
    Float,     // 8-byte double
    Currency,  // money, held as an 8-byte double
};

struct ColumnDef {
    std::string name;
    ColumnType type = ColumnType::String;
    int size = 0;  // characters, for String only
    bool required = false;
};

struct IndexDef {
    std::string name;                 // empty for the primary index
    std::vector<std::string> fields;  // as declared; orderings choose an index by these
    // The column that orders the rows with equal keys: the row number, which every index of
    // this engine ends with, so that a position in any index is a (key, number) pair.
    std::string tieBreakField;
    bool primary = false;
    bool unique = false;
    bool caseInsensitive = false;
    bool descending = false;
    bool expression = false;

    // The fields joined by ";", the form orderings are written in.
    std::string fieldList() const;
};

// A table's columns and its indexes, the primary index first.
struct TableDefinition {
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
};

const char* columnTypeName(ColumnType type);

// The table's AutoInc column, the row number. Throws EngineError kNotATable when it has none.
const ColumnDef& numberColumnOf(const std::vector<ColumnDef>& columns);
// The primary index: the row number, unique, breaking its own ties.
IndexDef primaryIndexOn(const std::string& numberColumn);

}  // namespace engine
