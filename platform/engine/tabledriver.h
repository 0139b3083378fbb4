#pragma once

#include "freshfile.h"
#include "location.h"
#include "storedtable.h"
#include "tabledef.h"
#include "tablerights.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// What a program checks of a table it opens before it uses it (its fields, its indexes): throws
// to refuse the table.
using OpenCheck = std::function<void(const StoredTable&)>;

// A kind of storage behind tables: SQLite files in a directory, tables in memory, a server.
// A location names its driver; the session hands each location to the driver that serves it.
class TableDriver {
public:
    // `name`: the driver's name, as its locations carry it.
    explicit TableDriver(const char* name) : m_name(name) {}
    virtual ~TableDriver() = default;

    const char* name() const { return m_name; }
    // Whether its tables are files in a folder, the location's address, so that a path names
    // them; a server's or memory's tables are not.
    virtual bool keepsFiles() const { return false; }
    // The location `text` names when it is an address of this driver's kind; nothing otherwise.
    // Throws EngineError kInvalidAlias for an address of its kind that must not be kept (one
    // holding a password).
    virtual std::optional<Location> locate(const std::string& text) const = 0;
    // Opens the table for reading and writing, shared with other programs; read-only when it
    // cannot be written. Throws EngineError.
    virtual std::unique_ptr<StoredTable> open(const Location& location, const std::string& tableName) = 0;
    // Opens the table as open() does and hands it to `check` (when given) before anything of the
    // table is changed: a driver that brings a table of an older layout up to date at its open
    // does so only to a table that `check` accepted, and checks again what it opens afterwards.
    // A failed open leaves the table as it was. Throws EngineError, or what `check` throws.
    virtual std::unique_ptr<StoredTable> openChecked(const Location& location, const std::string& tableName,
                                                     const OpenCheck& check);
    // Creates a new, empty table with these columns and indexes. Refuses a table that exists.
    virtual void create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                        const std::vector<IndexDef>& indexes) = 0;
    // Checks the whole table: its storage, its indexes, its columns. Throws EngineError on a fault.
    virtual void check(const Location& location, const std::string& tableName) = 0;
    // Makes the table's name index (namesearch.h) again from its rows, where the storage keeps
    // one apart from them; check() tells when it is missing or damaged. Throws EngineError.
    virtual void repairNameIndex(const Location& location, const std::string& tableName);
    // Deletes the table with every row. Refused while a program has the table open, where the
    // storage can tell.
    virtual void drop(const Location& location, const std::string& tableName) = 0;

    // Copies the table into the file `target`, consistent even while programs save to it: a new
    // file, or one that takes the place of the file there when `existing` says to replace it.
    virtual void backup(const Location& location, const std::string& tableName, const std::string& target,
                        FreshFile::Existing existing);
    // Puts the copy in `source` in place of the table. Refused while a program has the table open.
    virtual void restore(const std::string& source, const Location& location, const std::string& tableName);

    // Rights on a table, where its storage grants them (tablerights.h); a table file follows its
    // file's permissions instead, and these throw kNotSupported. `grant` gives `login` the right
    // alone (the one it held goes), `revoke` takes every right of the table from it, `rights`
    // lists the logins and roles holding one, by name.
    virtual void grant(const Location& location, const std::string& tableName, const std::string& login, Right right);
    virtual void revoke(const Location& location, const std::string& tableName, const std::string& login);
    virtual std::vector<std::pair<std::string, Right>> rights(const Location& location, const std::string& tableName);

private:
    const char* m_name;
};

}  // namespace engine
