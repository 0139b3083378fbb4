#pragma once

#include "aliases.h"
#include "storedtable.h"
#include "tabledriver.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// The running engine: started by the first table open, shut down when destroyed.
// Resolves aliases (re-reading the alias file at every open) and hands a table to the driver that serves its extension.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The process-wide session, started on first use. Throws EngineInitError when the engine cannot start.
    static Session& instance();

    void addDriver(std::unique_ptr<TableDriver> driver);
    std::unique_ptr<StoredTable> openTable(const std::string& alias, const std::string& tableName);

private:
    std::vector<std::unique_ptr<TableDriver>> m_drivers;
};

}  // namespace engine
