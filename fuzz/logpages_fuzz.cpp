// A table file's write-ahead log and the sequence pages in it, read from any bytes: whatever a
// log beside a table holds (another program's, a torn one, garbage), reading it stays within
// its bytes and ends.
#include <engine/sqlite/logframes.h>
#include <engine/sqlite/sequencepage.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    engine::readSequencePage(bytes);

    static const std::string log = "/tmp/logpages_fuzz." + std::to_string(::getpid()) + "-wal";
    std::ofstream(log, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    for (std::uint32_t page = 1; page <= 3; ++page) {
        engine::LogFrames(log, page, [](const std::vector<unsigned char>* version) {
            if (version != nullptr) {
                engine::readSequencePage(*version);
            }
        });
    }
    return 0;
}
