#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>

struct zip;
struct zip_file;

// A zip archive opened for reading through libzip, such as a workbook. Owns the handle.
class ZipArchive {
public:
    // Throws GoodsFileError when the file is not a whole zip archive (damaged or cut short).
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const std::string& name) const;
    zip* handle() const { return m_zip; }

private:
    zip* m_zip = nullptr;
};

// One member of a zip archive inflated a chunk at a time, never more than `largest` bytes: its
// declared size and its ratio to its packed size are checked before anything is inflated, and
// the bytes inflated are counted against the declared size, so that a zip bomb is refused
// however it lies, and memory holds a chunk whatever the part's size.
class ZipPart {
public:
    static constexpr std::size_t kChunk = 64 * 1024;
    // A part larger than this inflated may be at most this many times its packed size.
    static constexpr std::uint64_t kSmallPart = 1024 * 1024;
    static constexpr std::uint64_t kMostRatio = 100;

    // Throws GoodsFileError when the archive has no such part or the part is refused.
    ZipPart(const ZipArchive& archive, const std::string& name, std::uint64_t largest);
    ~ZipPart();
    ZipPart(const ZipPart&) = delete;
    ZipPart& operator=(const ZipPart&) = delete;

    // The next chunk of the part; false after its end. Throws GoodsFileError when the archive is
    // damaged or the part holds more than it declared.
    bool read(QByteArray& chunk);
    const std::string& name() const { return m_name; }
    std::uint64_t done() const { return m_done; }
    std::uint64_t size() const { return m_size; }

private:
    std::string m_name;
    zip_file* m_file = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_done = 0;
};
