#pragma once

namespace engine {

// SQLite writes each frame of a table's write-ahead log with two system calls: the frame's
// 24-byte header, then its page. A save commits a handful of frames, so that half of its
// writes are headers. Once installed, the process's default SQLite file layer holds a log's
// frame header back and writes it together with the page that follows it, one call per frame.
// Anything else done to the log (a read, a sync, another write) writes a held header first, so
// the log holds every byte SQLite wrote before any of them can be read, synced or shared.
// Installs itself once, over the default file layer of that moment; later calls do nothing.
void installLogFrameWriter();

}  // namespace engine
