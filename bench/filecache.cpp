#include "filecache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace bench {

namespace {

// Closes a descriptor and unmaps a mapping when the read is done.
struct OpenFile {
    int descriptor = -1;
    ~OpenFile()
    {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
};

struct Mapping {
    void* address = MAP_FAILED;
    std::size_t length = 0;
    ~Mapping()
    {
        if (address != MAP_FAILED) {
            munmap(address, length);
        }
    }
};

}  // namespace

void keepInFileCache(const std::string& path)
{
    const OpenFile file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0 || status.st_size == 0) {
        return;
    }
    // The mapping only asks which pages are cached (mincore); the pages are read with pread,
    // which leaves them out of this process's memory.
    const Mapping mapping{
        mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, file.descriptor, 0),
        static_cast<std::size_t>(status.st_size)};
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((mapping.length + page - 1) / page);
    if (mapping.address == MAP_FAILED || mincore(mapping.address, mapping.length, resident.data()) != 0) {
        return;
    }
    std::vector<char> buffer(page);
    for (std::size_t i = 0; i < resident.size(); ++i) {
        if ((resident[i] & 1u) == 0) {
            (void)pread(file.descriptor, buffer.data(), page, static_cast<off_t>(i * page));
        }
    }
}

}  // namespace bench
