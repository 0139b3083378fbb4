#pragma once

#include <string>

namespace engine {

// Where an alias points: a driver and an address that driver understands.
//
//   /home/clerk/.local/share/sklad       SQLite: a directory of table files (a plain path)
//   memory:demo                          in-memory tables named "demo" (tests)
//
// A plain path names the SQLite driver, so alias files written before drivers had names keep
// working.
struct Location {
    std::string driver;
    std::string address;

    static constexpr const char* kSqlite = "sqlite";
    static constexpr const char* kMemory = "memory";

    // Reads the text an alias stores.
    static Location parse(const std::string& text);
    // The text an alias stores for this location.
    std::string text() const;
};

}  // namespace engine
