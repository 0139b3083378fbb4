#pragma once

#include "sqlconnection.h"
#include "sqldialect.h"

#include <engine/tabledef.h>

#include <string>
#include <vector>

namespace engine::sql {

// Compares the rows of a table with what their journal lines say (journal.h), as a check of the
// whole table: a table whose rows and journal come from two states of it is reported, one line
// per record at fault naming its number. Walks the rows by number and the journal by record and
// line side by side, a page of each at a time, never more in memory. Reads through `connection`
// within the read snapshot its caller holds, so that both sides are one state.
//
// Of each record's lines (the journal may have been pruned of its earliest ones) every line
// must start from the value the one before it left; a record whose last lines delete it must not
// be stored; one stored after lines that insert or change it must be stored, and hold the value
// each field's last line left. A record without lines (loaded, or stored before the journal) is
// not compared. At most kShownFaults records are named, then how many more there are.
inline constexpr int kShownFaults = 20;
std::vector<std::string> journalFaults(SqlConnection& connection, const SqlDialect& dialect,
                                       const std::vector<ColumnDef>& columns);

}  // namespace engine::sql
