#pragma once

#include <engine/sql/sqldriver.h>

#include <string>
#include <vector>

namespace engine {

// Tables in a directory, one SQLite database file per table ("Sklad.DB"), recognised by its
// application id, shared between programs through WAL mode and a busy timeout. Every index
// ends with the row number implicitly: SQLite appends the rowid, which is the Number column.
class SqliteDriver : public sql::SqlDriver {
public:
    static constexpr const char* kName = "sqlite";

    // Starts SQLite; throws EngineInitError when it cannot start.
    SqliteDriver();

    // Any text: a directory's path.
    std::optional<Location> locate(const std::string& text) const override;
    bool keepsFiles() const override { return true; }
    // Opens the file as it is, whatever its layout.
    Connected connect(const Location& location, const std::string& tableName) override;
    // Brings a file of an older layout to today's (sqlitelayout.h) once `check` accepted it, when
    // it can now: the table is then opened and checked again. A file without an identity yet
    // (fileidentity.h) is given one then. A writable file that needs neither costs one connection.
    std::unique_ptr<StoredTable> openChecked(const Location& location, const std::string& tableName,
                                             const OpenCheck& check) override;
    // Refuses a path where any file already exists, and a directory that does not exist.
    void create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                const std::vector<IndexDef>& indexes) override;
    // SQLite's full integrity check and the engine's own checks.
    void check(const Location& location, const std::string& tableName) override;
    void repairNameIndex(const Location& location, const std::string& tableName) override;
    // Removes the file and its write-ahead log; refused while any program holds the file lock.
    void drop(const Location& location, const std::string& tableName) override;
    // Through SQLite's online backup, in one read of the table: consistent while others save.
    void backup(const Location& location, const std::string& tableName, const std::string& target,
                FreshFile::Existing existing) override;
    // Refused while any program holds the table open (its file lock); the restored table is
    // written through SQLite and left without a write-ahead log.
    void restore(const std::string& source, const Location& location, const std::string& tableName) override;
};

}  // namespace engine
