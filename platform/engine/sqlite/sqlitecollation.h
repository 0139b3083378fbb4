#pragma once

struct sqlite3;

namespace engine {

// The name under which table files declare their case-insensitive indexes.
inline constexpr const char* kCaseInsensitiveCollation = "RUNOCASE";

// Registers the case-insensitive order on a connection. Returns the SQLite result code.
int registerCollation(sqlite3* db);

}  // namespace engine
