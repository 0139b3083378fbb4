#pragma once

#include <string>

namespace engine {

// Where an alias points: the driver that serves it and the address as written, which only that
// driver reads.
//
//   /home/clerk/.local/share/sklad       table files in a directory (a plain path)
//   memory:demo                          tables held in memory, named "demo" (tests)
//   postgresql://host:5432/stock         a database on a PostgreSQL server (a libpq URI or
//   host=db dbname=stock                 keyword list), each table a table in it
//
// The session finds the driver for a text (Session::locationOf): a plain path names the table
// files, so alias files written before drivers had names keep working.
struct Location {
    std::string driver;
    std::string address;

    static constexpr const char* kSqlite = "sqlite";
    static constexpr const char* kMemory = "memory";
    static constexpr const char* kPostgresql = "postgresql";
};

}  // namespace engine
