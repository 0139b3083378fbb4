#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The rows of SQLite's sqlite_sequence as one page of the file holds them, read without SQLite
// from a page found in a write-ahead log: the table is a handful of short rows, so its root page
// is a leaf that holds them all. Each row's name with its integer value (none for another value).
using SequenceRows = std::map<std::string, std::optional<std::int64_t>>;

// None when `page` is not such a leaf (another b-tree page, another program's page, damage).
std::optional<SequenceRows> readSequencePage(const std::vector<unsigned char>& page);

}  // namespace engine
