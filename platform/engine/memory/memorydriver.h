#pragma once

#include <engine/tabledriver.h>

#include <map>
#include <memory>
#include <string>

namespace engine {

class MemoryStore;

// Tables held in memory: the rows by number and, per index, the row numbers sorted by
// (key, number). Two opens of one location and name share one table, as two connections share
// a file, and see each other's writes. The tables live as long as the driver. Used by tests to
// run the dataset on a second driver, and as the reference of how a driver must behave.
class MemoryDriver : public TableDriver {
public:
    static constexpr const char* kName = "memory";

    MemoryDriver();
    ~MemoryDriver() override;

    // "memory:" and a name.
    std::optional<Location> locate(const std::string& text) const override;
    std::unique_ptr<StoredTable> open(const Location& location, const std::string& tableName) override;
    void create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                const std::vector<IndexDef>& indexes) override;
    // Every index holds every row, in order.
    void check(const Location& location, const std::string& tableName) override;
    void drop(const Location& location, const std::string& tableName) override;

private:
    std::shared_ptr<MemoryStore> find(const Location& location, const std::string& tableName) const;

    std::map<std::string, std::shared_ptr<MemoryStore>> m_tables;  // by location and table name
};

}  // namespace engine
