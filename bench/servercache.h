#pragma once

#include <string>

namespace bench {

// Reads the table `table` and its indexes, in the schema the URI searches, into the server's own
// page cache (its shared buffers) through pg_prewarm: pages already there cost a look-up each.
void keepInServerCache(const std::string& uri, const std::string& table);

}  // namespace bench
