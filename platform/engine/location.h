#pragma once

#include <string>

namespace engine {

// Where an alias points: a driver and an address that driver understands.
//
//   /home/clerk/.local/share/sklad       SQLite: a directory of table files (a plain path)
//   memory:demo                          in-memory tables named "demo" (tests)
//   postgresql://host:5432/stock         PostgreSQL: a database on a server (a libpq URI;
//                                        "postgres://" too), each table a table in it
//
// A plain path names the SQLite driver, so alias files written before drivers had names keep
// working.
struct Location {
    std::string driver;
    std::string address;

    static constexpr const char* kSqlite = "sqlite";
    static constexpr const char* kMemory = "memory";
    static constexpr const char* kPostgresql = "postgresql";

    // Reads the text an alias stores.
    static Location parse(const std::string& text);
    // The text an alias stores for this location.
    std::string text() const;
    // Whether the address carries a password (a server address), which no alias may store.
    bool holdsPassword() const;
};

}  // namespace engine
