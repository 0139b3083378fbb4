#include "logframes.h"

#include <array>
#include <cstring>
#include <fstream>

namespace engine {

namespace {

// The log's header: magic (its lowest bit the byte order of the checksums' words), format
// version, page size, checkpoint sequence, two salts, the checksum of the 24 bytes before it.
constexpr std::size_t kHeaderSize = 32;
constexpr std::uint32_t kMagic = 0x377f0682;
constexpr std::uint32_t kVersion = 3007000;
// A frame's header: page number, the file's size in pages after a commit (0 in every frame but
// a transaction's last), the header's salts, the cumulative checksum up to its page's end.
constexpr std::size_t kFrameHeaderSize = 24;

std::uint32_t bigEndian(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8)
           | std::uint32_t{bytes[3]};
}

std::uint32_t littleEndian(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8)
           | std::uint32_t{bytes[0]};
}

// SQLite's checksum of the log: two sums running over pairs of 32-bit words, carried from the
// header through every frame.
struct Checksum {
    bool bigEndianWords = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    void add(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            first += word(bytes + at) + second;
            second += word(bytes + at + 4) + first;
        }
    }
    bool matches(const unsigned char* stored) const
    {
        return bigEndian(stored) == first && bigEndian(stored + 4) == second;
    }
    std::uint32_t word(const unsigned char* bytes) const
    {
        return bigEndianWords ? bigEndian(bytes) : littleEndian(bytes);
    }
};

bool isPageSize(std::uint32_t size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

}  // namespace

LogFrames::LogFrames(const std::string& path, std::uint32_t page, const Commit& commit)
{
    std::ifstream log(path, std::ios::binary);
    std::array<unsigned char, kHeaderSize> header{};
    if (!log.read(reinterpret_cast<char*>(header.data()), header.size())) {
        return;
    }
    Checksum sum;
    sum.bigEndianWords = (bigEndian(header.data()) & 1) != 0;
    sum.add(header.data(), 24);
    const std::uint32_t size = bigEndian(header.data() + 8);
    if ((bigEndian(header.data()) & ~1U) != kMagic || bigEndian(header.data() + 4) != kVersion || !isPageSize(size)
        || !sum.matches(header.data() + 24)) {
        return;
    }
    m_pageSize = size;
    std::vector<unsigned char> frame(kFrameHeaderSize + size);
    std::vector<unsigned char> latest;
    bool written = false;
    while (log.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
        const std::uint32_t number = bigEndian(frame.data());
        sum.add(frame.data(), 8);
        sum.add(frame.data() + kFrameHeaderSize, size);
        if (number == 0 || std::memcmp(frame.data() + 8, header.data() + 16, 8) != 0
            || !sum.matches(frame.data() + 16)) {
            return;
        }
        if (number == page) {
            latest.assign(frame.begin() + kFrameHeaderSize, frame.end());
            written = true;
        }
        if (bigEndian(frame.data() + 4) != 0) {
            commit(written ? &latest : nullptr);
            written = false;
            ++m_commits;
        }
    }
}

}  // namespace engine
