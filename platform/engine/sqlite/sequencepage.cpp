#include "sequencepage.h"

namespace engine {

namespace {

// The first byte of a leaf page of a table's b-tree; its header is 8 bytes, its cell count at 3.
constexpr unsigned char kTableLeaf = 0x0D;
constexpr std::size_t kLeafHeaderSize = 8;

// Reads the bytes of a page from one place on, each read checked against the page's end.
class PageReader {
public:
    PageReader(const std::vector<unsigned char>& page, std::size_t at, std::size_t end)
        : m_page(page),
          m_at(at),
          m_end(end < page.size() ? end : page.size())
    {}

    std::size_t at() const { return m_at; }
    bool fits(std::size_t size) const { return m_at <= m_end && size <= m_end - m_at; }
    // SQLite's varint: 7 bits a byte, big-endian, the ninth byte whole.
    std::optional<std::uint64_t> varint()
    {
        std::uint64_t value = 0;
        for (int count = 0; count < 9; ++count) {
            if (!fits(1)) {
                return std::nullopt;
            }
            const unsigned char byte = m_page[m_at++];
            if (count == 8) {
                return (value << 8) | byte;
            }
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }
    // A big-endian two's complement integer of `size` bytes.
    std::optional<std::int64_t> integer(std::size_t size)
    {
        if (!fits(size)) {
            return std::nullopt;
        }
        std::uint64_t value = (m_page[m_at] & 0x80) != 0 ? ~std::uint64_t{0} : 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = (value << 8) | m_page[m_at++];
        }
        return static_cast<std::int64_t>(value);
    }
    std::optional<std::string> text(std::size_t size)
    {
        if (!fits(size)) {
            return std::nullopt;
        }
        std::string value(m_page.begin() + static_cast<std::ptrdiff_t>(m_at),
                          m_page.begin() + static_cast<std::ptrdiff_t>(m_at + size));
        m_at += size;
        return value;
    }

private:
    const std::vector<unsigned char>& m_page;
    std::size_t m_at;
    std::size_t m_end;
};

// The bytes a value of a record's serial type takes.
std::optional<std::size_t> sizeOfType(std::uint64_t type)
{
    static const std::size_t kIntegerSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type <= 9) {
        return kIntegerSizes[type];
    }
    if (type >= 12) {
        return static_cast<std::size_t>((type - 12) / 2);
    }
    return std::nullopt;
}

// A row (name, seq): its record's header of serial types, then the two values.
bool readRow(PageReader payload, SequenceRows& rows)
{
    const std::size_t start = payload.at();
    const auto headerSize = payload.varint();
    const auto nameType = payload.varint();
    const auto seqType = payload.varint();
    if (!headerSize || !nameType || !seqType || payload.at() - start != *headerSize || *nameType < 13
        || *nameType % 2 == 0) {
        return false;
    }
    const auto name = payload.text(*sizeOfType(*nameType));
    const auto seqSize = sizeOfType(*seqType);
    if (!name || !seqSize || !payload.fits(*seqSize)) {
        return false;
    }
    std::optional<std::int64_t> seq;
    if (*seqType >= 1 && *seqType <= 6) {
        seq = payload.integer(*seqSize);
    } else if (*seqType == 8 || *seqType == 9) {
        seq = static_cast<std::int64_t>(*seqType - 8);
    }
    rows[*name] = seq;
    return true;
}

std::size_t twoBytes(const std::vector<unsigned char>& page, std::size_t at)
{
    return (std::size_t{page[at]} << 8) | page[at + 1];
}

}  // namespace

std::optional<SequenceRows> readSequencePage(const std::vector<unsigned char>& page)
{
    if (page.size() < kLeafHeaderSize || page[0] != kTableLeaf) {
        return std::nullopt;
    }
    const std::size_t cells = twoBytes(page, 3);
    if (kLeafHeaderSize + 2 * cells > page.size()) {
        return std::nullopt;
    }
    SequenceRows rows;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        PageReader reader(page, twoBytes(page, kLeafHeaderSize + 2 * cell), page.size());
        const auto payloadSize = reader.varint();
        const auto rowid = reader.varint();
        // A payload that does not fit is continued on overflow pages: no row of this table is that long.
        if (!payloadSize || !rowid || !reader.fits(*payloadSize)
            || !readRow(PageReader(page, reader.at(), reader.at() + *payloadSize), rows)) {
            return std::nullopt;
        }
    }
    return rows;
}

}  // namespace engine
