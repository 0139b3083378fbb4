#include "powercutvfs.h"

#include "vfsshim.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

namespace {

constexpr const char* kName = "powercut";
constexpr sqlite3_int64 kSector = 512;

// A write or a truncation that reached the operating system's cache but not yet the disk.
struct Unsynced {
    sqlite3_int64 offset;  // a truncation: the new size
    std::string bytes;     // a truncation: none
    bool truncation;
};

// A file as the disk holds it: its bytes at its last sync, and what came after.
struct DiskFile {
    std::string synced;
    std::vector<Unsynced> since;
};

std::map<std::string, DiskFile>& disk()
{
    static std::map<std::string, DiskFile> files;
    return files;
}

std::string contentOf(const std::string& path)
{
    std::string content;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return content;
    }
    char buffer[65536];
    for (ssize_t got = ::read(descriptor, buffer, sizeof buffer); got > 0;
         got = ::read(descriptor, buffer, sizeof buffer)) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return content;
}

void writeAt(std::string& content, sqlite3_int64 offset, const std::string& bytes)
{
    const std::size_t at = static_cast<std::size_t>(offset);
    if (content.size() < at + bytes.size()) {
        content.resize(at + bytes.size(), '\0');
    }
    content.replace(at, bytes.size(), bytes);
}

// The file after a cut: its synced bytes with each later write kept or lost as a whole, or with
// each 512-byte sector of it kept or lost, as `random` decides.
std::string afterCut(const DiskFile& file, bool tear, std::mt19937_64& random)
{
    std::bernoulli_distribution kept(0.5);
    std::string content = file.synced;
    for (const Unsynced& change : file.since) {
        if (change.truncation) {
            if (kept(random)) {
                content.resize(static_cast<std::size_t>(change.offset), '\0');
            }
            continue;
        }
        if (!tear) {
            if (kept(random)) {
                writeAt(content, change.offset, change.bytes);
            }
            continue;
        }
        sqlite3_int64 start = change.offset;
        const sqlite3_int64 end = change.offset + static_cast<sqlite3_int64>(change.bytes.size());
        while (start < end) {
            const sqlite3_int64 stop = std::min(end, (start / kSector + 1) * kSector);
            if (kept(random)) {
                writeAt(content, start,
                        change.bytes.substr(static_cast<std::size_t>(start - change.offset),
                                            static_cast<std::size_t>(stop - start)));
            }
            start = stop;
        }
    }
    return content;
}

void replaceContent(const std::string& path, const std::string& content)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    bool written = ::ftruncate(descriptor, static_cast<off_t>(content.size())) == 0;
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t wrote =
            ::pwrite(descriptor, content.data() + done, content.size() - done, static_cast<off_t>(done));
        written = wrote > 0;
        done += written ? static_cast<std::size_t>(wrote) : 0;
    }
    ::close(descriptor);
    if (!written) {
        _exit(1);
    }
}

// A file of the VFS: the shim's part, and the file on the disk it stands for.
struct CutFile {
    ShimFile shim;
    DiskFile* onDisk;
    const std::string* path;
};

sqlite3_vfs* realVfs = nullptr;

CutFile* cut(sqlite3_file* file)
{
    return reinterpret_cast<CutFile*>(file);
}

int cutWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    PowerCutVfs::install().reach();
    const int rc = realFile(file)->pMethods->xWrite(realFile(file), buffer, amount, offset);
    if (rc == SQLITE_OK && cut(file)->onDisk != nullptr) {
        cut(file)->onDisk->since.push_back(
            {offset, std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(amount)), false});
    }
    return rc;
}

int cutTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    PowerCutVfs::install().reach();
    const int rc = realFile(file)->pMethods->xTruncate(realFile(file), size);
    if (rc == SQLITE_OK && cut(file)->onDisk != nullptr) {
        cut(file)->onDisk->since.push_back({size, {}, true});
    }
    return rc;
}

int cutSync(sqlite3_file* file, int flags)
{
    PowerCutVfs::install().reach();
    const int rc = realFile(file)->pMethods->xSync(realFile(file), flags);
    if (rc == SQLITE_OK && cut(file)->onDisk != nullptr) {
        cut(file)->onDisk->synced = contentOf(*cut(file)->path);
        cut(file)->onDisk->since.clear();
    }
    return rc;
}

// Claims no safe-append or atomic-write property: every write can be torn.
int cutDeviceCharacteristics(sqlite3_file*)
{
    return 0;
}

// Memory-mapped reads are not offered: every page comes through xRead.
int cutFetch(sqlite3_file*, sqlite3_int64, int, void** pointer)
{
    *pointer = nullptr;
    return SQLITE_OK;
}

int cutUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

const sqlite3_io_methods kCutMethods = [] {
    sqlite3_io_methods methods = passThroughMethods();
    methods.xWrite = cutWrite;
    methods.xTruncate = cutTruncate;
    methods.xSync = cutSync;
    methods.xDeviceCharacteristics = cutDeviceCharacteristics;
    methods.xFetch = cutFetch;
    methods.xUnfetch = cutUnfetch;
    return methods;
}();

// A named file is followed from its first open once armed: what it holds then is taken as on
// the disk.
int cutOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    cut(file)->onDisk = nullptr;
    cut(file)->path = nullptr;
    if (name != nullptr && PowerCutVfs::install().isArmed()) {
        auto [entry, added] = disk().try_emplace(name);
        if (added) {
            entry->second.synced = contentOf(name);
        }
        cut(file)->onDisk = &entry->second;
        cut(file)->path = &entry->first;
    }
    return openThrough(realVfs, static_cast<int>(sizeof(CutFile)), name, file, flags, outFlags, &kCutMethods);
}

// A deleted file is gone from the disk; one made again under its name starts empty.
int cutDelete(sqlite3_vfs*, const char* name, int syncDirectory)
{
    const int rc = realVfs->xDelete(realVfs, name, syncDirectory);
    if (rc == SQLITE_OK) {
        disk().erase(name);
    }
    return rc;
}

}  // namespace

PowerCutVfs& PowerCutVfs::install()
{
    static PowerCutVfs vfs;
    static const bool registered =
        (realVfs = registerShim(kName, static_cast<int>(sizeof(CutFile)), cutOpen, cutDelete)) != nullptr;
    (void)registered;
    return vfs;
}

bool PowerCutVfs::hasLayerAbove() const
{
    return sqlite3_vfs_find(nullptr) != sqlite3_vfs_find(kName);
}

void PowerCutVfs::arm(int point, std::uint64_t seed)
{
    m_armed = true;
    m_points = 0;
    m_cutAt = point;
    m_seed = seed;
}

void PowerCutVfs::reach()
{
    if (!m_armed) {
        return;
    }
    ++m_points;
    if (m_cutAt > 0 && m_points == m_cutAt) {
        cutNow();
    }
}

void PowerCutVfs::cutNow()
{
    cutPower();
    _exit(kCutExitCode);
}

void PowerCutVfs::cutPower()
{
    std::mt19937_64 random(m_seed);
    const bool tear = std::bernoulli_distribution(0.5)(random);
    for (const auto& [path, file] : disk()) {
        if (::access(path.c_str(), F_OK) == 0) {
            replaceContent(path, afterCut(file, tear, random));
        }
    }
}

}  // namespace testsupport
