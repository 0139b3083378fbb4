#pragma once

#include <engine/sql/sqlconnection.h>

#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace engine {

// Each table file carries a random identity of its own, and the state it is in: rows of SQLite's
// sqlite_sequence, the page where SQLite counts the numbers of the goods and of the journal's
// lines. Every write of the file gives it a new random state and keeps the one it replaces as
// "previous", in the same transaction, so every transaction a write-ahead log holds carries that
// page: the table it was written to, the state it started from and the state it made. A log is
// replayed only into the table and the very state it was written against (refuseForeignLog).

// Gives the file behind `db` an identity and a state where it has none; with Renew, new ones in
// any case (a copy of a table is a table of its own). Throws EngineError.
enum class IdentityChange { WhereMissing, Renew };
void giveIdentity(sqlite3* db, IdentityChange change, const std::vector<std::string>& context);
// Whether the file has both.
bool hasIdentity(sqlite3* db, const std::vector<std::string>& context);

// The statement that moves the file's state on, run last in every write transaction. It changes
// nothing in a file without a state.
const sql::BoundStatement& stateAdvance();
// Runs `work` and stateAdvance as one transaction that takes the write lock at once; nothing of
// it stays when it fails. Throws EngineError, or what `work` throws.
void changeFile(sqlite3* db, const std::function<void()>& work, const std::vector<std::string>& context);

// Refuses the table file at `path` when a log left beside it by a program that no longer has it
// open was written to another table (it holds another identity, or, in a file with a state,
// never the page that carries it), or to another state of this table (an older copy put back
// over the file after the log's earlier saves went into the file). A log whose transactions
// start from the state the file holds, or one of whose transactions made it (a checkpoint cut
// short), is the file's own. Changes nothing, whichever way it goes. Throws EngineError
// kTableDamaged naming the log.
void refuseForeignLog(const std::string& path, const std::vector<std::string>& context);

}  // namespace engine
