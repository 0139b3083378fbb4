/*
 * Opens a zip archive and inflates its parts within bounds. A part is found through the archive's
 * handle, its declared sizes are checked, and only then is it opened and read chunk by chunk
 * against a running total. The archive must stay open while its parts are read.
 */
#include "ziparchive.h"

#include "csvrecords.h"

#include <zip.h>

namespace {

std::string zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

ZipArchive::ZipArchive(const std::string& path)
{
    int error = 0;
    m_zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (m_zip == nullptr) {
        throw GoodsFileError("the workbook is damaged or cut short (" + zipErrorText(error) + ")");
    }
}

ZipArchive::~ZipArchive()
{
    // Closes the archive without writing anything back.
    zip_discard(m_zip);
}

bool ZipArchive::has(const std::string& name) const
{
    return zip_name_locate(m_zip, name.c_str(), 0) >= 0;
}

ZipPart::ZipPart(const ZipArchive& archive, const std::string& name, std::uint64_t largest) : m_name(name)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive.handle(), name.c_str(), 0, &stat) != 0) {
        throw GoodsFileError("the workbook has no part " + name);
    }
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0) {
        throw GoodsFileError("the workbook is damaged: " + name + " does not tell its size");
    }
    m_size = stat.size;
    const std::uint64_t packed = stat.comp_size;
    // Dividing avoids the overflow that multiplying the packed size could cause. With 2097152
    // bytes declared, the quotient is 20971: a packed size of 20971 passes, 20970 is refused.
    if (m_size > largest || (m_size > kSmallPart && m_size / kMostRatio > packed)) {
        throw GoodsFileError(name + " would unpack to " + std::to_string(m_size) + " bytes from "
                             + std::to_string(packed) + ": refused, as a workbook's part is at most "
                             + std::to_string(largest) + " bytes and " + std::to_string(kMostRatio)
                             + " times its packed size");
    }
    // Opened after the checks, since a constructor that throws never runs the destructor that
    // closes the file.
    m_file = zip_fopen(archive.handle(), name.c_str(), 0);
    if (m_file == nullptr) {
        throw GoodsFileError("the workbook is damaged: " + name + " cannot be read (" + zip_strerror(archive.handle())
                             + ")");
    }
}

ZipPart::~ZipPart()
{
    zip_fclose(m_file);
}

bool ZipPart::read(QByteArray& chunk)
{
    // Back to full length, as the previous call may have shrunk the buffer.
    chunk.resize(static_cast<qsizetype>(kChunk));
    const zip_int64_t got = zip_fread(m_file, chunk.data(), kChunk);
    // Tested before the cast below, which would turn -1 into a huge count.
    if (got < 0) {
        throw GoodsFileError("the workbook is damaged: " + m_name + " cannot be read (" + zip_file_strerror(m_file)
                             + ")");
    }
    m_done += static_cast<std::uint64_t>(got);
    if (m_done > m_size) {
        throw GoodsFileError("the workbook is damaged: " + m_name + " holds more than the " + std::to_string(m_size)
                             + " bytes it declares");
    }
    // Cuts the buffer to the bytes received; at the end of the part it is empty and the result
    // false.
    chunk.resize(static_cast<qsizetype>(got));
    return got > 0;
}
