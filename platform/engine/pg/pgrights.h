#pragma once

#include "pgconnection.h"

#include <engine/tabledef.h>
#include <engine/tablerights.h>

#include <string>
#include <utility>
#include <vector>

// Rights on a table of a server as the server's own roles and privileges. Each right is a group
// role of its own, "<database>.<schema>.<table>.<right>" (roles are the whole server's), which
// logins join; each group is a member of the one below it, and holds the privileges its right
// adds:
//   просмотр       SELECT on the table, its journal and the description; USAGE on the schema
//   количество     UPDATE of the quantity columns; INSERT on the journal; the stock counts'
//                  tables to write (pgcounts.h), which the viewers may read
//   товары         INSERT, UPDATE and DELETE on the table; USAGE of its numbers' sequence
//   администратор  the table and the journal as their owner (no login is), and the other three
//                  groups to hand out
// The journal is thus append-only for all but the administrators: no other group may change or
// delete a line of it, whatever program its logins use.
namespace engine::pgrights {

// Makes the four group roles of the table where missing and grants them their privileges: Always
// (a new table, whose groups may be left from an earlier one of its name), or WhereMissing (only
// when a group had to be made). Needs a login that may make roles and owns the table; the one
// that sets the groups up becomes an administrator. Run in a transaction.
enum class SetUp { Always, WhereMissing };
void setUp(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns, SetUp when);
// The privileges on the stock counts' tables (pgcounts.h) of a table whose counts' tables were
// just made, the groups set up first where missing. Run in a transaction.
void setUpCounts(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns);
// Makes `login` a member of the table's group of `right` alone (setting the groups up first).
void grant(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns,
           const std::string& login, Right right);
// Takes `login` out of every group of the table.
void revoke(PgConnection& connection, const std::string& tableName, const std::string& login);
// The roles that are members of the table's groups, by name, each with its right.
std::vector<std::pair<std::string, Right>> members(PgConnection& connection, const std::string& tableName);

// The SQL of a value telling what the session's login may do to the table $1 (its name quoted)
// with the journal $2: "INSERT DELETE ADMIN" as each is allowed, then the names of the columns
// it may change, one a line.
extern const char* const kRightsSql;
// The rights that value tells, the columns in the table's order.
TableRights rightsOf(const std::string& told, const std::vector<ColumnDef>& columns);

}  // namespace engine::pgrights
