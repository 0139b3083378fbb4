#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// A table file's write-ahead log read as SQLite's recovery reads it, without SQLite: a header
// whose checksum holds, then frames as long as each carries the header's salts and its
// cumulative checksum holds; of those, the frames up to the last commit frame count, the rest
// SQLite drops. Reads the file once, a frame at a time, and changes nothing.
class LogFrames {
public:
    // Called once per committed transaction, in the log's order, with the page that the
    // transaction left at the number asked for (its last frame of that page), or with none
    // (nullptr) when the transaction did not write that page.
    using Commit = std::function<void(const std::vector<unsigned char>* page)>;

    // Reads the log at `path` (a missing one reads as empty). Throws nothing.
    LogFrames(const std::string& path, std::uint32_t page, const Commit& commit);

    // The page size the log's header declares; 0 when SQLite takes the log as empty (too short
    // for its header, a header that does not hold).
    std::uint32_t pageSize() const { return m_pageSize; }
    // How many transactions SQLite would replay.
    std::int64_t commits() const { return m_commits; }

private:
    std::uint32_t m_pageSize = 0;
    std::int64_t m_commits = 0;
};

}  // namespace engine
