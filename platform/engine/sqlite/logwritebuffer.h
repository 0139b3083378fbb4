#pragma once

namespace engine {

// SQLite writes a commit to a table's write-ahead log with two system calls per page (the
// frame's 24-byte header, then the page), and a save commits a handful of pages. Once
// installed, the process's default SQLite file layer gathers the log's writes in memory and
// hands them to the disk in one call: before the log is synced, read, truncated or closed,
// before the commit is made visible to other connections through the shared-memory index, and
// before the write lock on the log is let go. What reaches the disk, and in which order against
// syncs and other programs, is what SQLite wrote; only the number of calls changes.
// Installs itself once, over the default file layer of that moment; later calls do nothing.
void installLogWriteBuffer();

}  // namespace engine
