#pragma once

#include <string>

namespace bench {

// Reads the parts of a file that are not in the operating system's file cache, so that its
// pages are all there; a file wholly cached costs a residency check only.
void keepInFileCache(const std::string& path);

}  // namespace bench
