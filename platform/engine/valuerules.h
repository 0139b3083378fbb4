#pragma once

#include "tabledef.h"
#include "value.h"

#include <string>

namespace engine {

// The rules a column's values keep, which a table written behind the engine's back may break.
enum class ValueFault {
    None,
    Blank,      // nothing in a required column
    WrongKind,  // text in a number column, a number in a text column
    NotUtf8,    // bytes in a text column that are not well-formed UTF-8
    TooLong,    // text longer than its column holds
    HoldsNul,   // text holding a NUL character, which no edit box or file keeps
    NotFinite,  // an infinite number, or not a number at all
    BelowOne,   // a record number below 1 (one the engine never gives)
};

// The first rule of `column` that `value` breaks, as the engine reads values (bytes in any
// column read as blank).
ValueFault faultOf(const ColumnDef& column, const Value& value);

// The fault said of the column: "Kol is not a number".
std::string faultText(const ColumnDef& column, ValueFault fault);

}  // namespace engine
