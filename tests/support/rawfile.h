#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace testsupport {

// What a plain SQLite connection, as another program's, does to a file: with the engine's
// collation, so that a table file's indexes can be read and written.
class RawFile {
public:
    explicit RawFile(const std::string& path);
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    sqlite3* handle() const { return m_db; }
    // Runs SQL without results; a failure fails the test.
    void run(const std::string& sql);
    // Every row of a query, its columns joined by "|" (a blank value as "").
    std::vector<std::string> rows(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
};

}  // namespace testsupport
