#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace engine {

// Each table file carries a random identity of its own: a row of SQLite's sqlite_sequence, the
// page where SQLite counts the numbers of the goods and of the journal's lines, so that every
// save of a new product and every journal line writes it again. The pages that a write-ahead log
// holds of a table thus carry the table's identity, and a log that carries another table's
// identity is never replayed into this one.

// Gives the file behind `db` an identity where it has none; with Renew, a new one in any case
// (a copy of a table is a table of its own). Throws EngineError.
enum class IdentityChange { WhereMissing, Renew };
void giveIdentity(sqlite3* db, IdentityChange change, const std::vector<std::string>& context);
bool hasIdentity(sqlite3* db, const std::vector<std::string>& context);

// Refuses the table file at `path` when a log left beside it by a program that no longer has it
// open holds another identity than the file: SQLite would replay another table's pages into it.
// Changes nothing, whichever way it goes. Throws EngineError kTableDamaged naming the log.
void refuseForeignLog(const std::string& path, const std::vector<std::string>& context);

}  // namespace engine
