/*
 * Translates between engine values and PostgreSQL's binary format, and wraps the results libpq
 * returns. Outgoing values pass through encodeValue, either as a single parameter or inside the
 * COPY rows that appendCopyRow builds between copyHeader and appendCopyEnd. Incoming ones pass
 * through decodeValue, which PgResult calls with the type the server names for each column. Blank
 * engine values and SQL NULL stand for each other in both directions.
 */
#include "pgwire.h"

#include "libpq.h"

#include <engine/engineerror.h>

#include <cstring>

namespace engine {

namespace {

// Type OIDs of the server's built-in types (they never change).
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;

// Network byte order, as the binary format has it.
template <class Integer>
void appendBigEndian(std::string& bytes, Integer value)
{
    // Highest byte first: the 16-bit value 258 is appended as 01 02. A negative value is
    // sign-extended by the widening cast, so -1 gives FF FF.
    for (int shift = static_cast<int>(sizeof(Integer) * 8) - 8; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> shift) & 0xFFu);
    }
}

template <class Integer>
Integer readBigEndian(const char* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        // The cast to unsigned char matters where char is signed: a byte FF would otherwise widen
        // to all ones and overwrite the bytes already read.
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<Integer>(value);
}

template <class To, class From>
To bitsAs(From value)
{
    // Copies the bit pattern through memcpy, since reading a double through an integer pointer
    // would break the aliasing rules.
    To bits{};
    static_assert(sizeof(To) == sizeof(From));
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

[[noreturn]] void throwWrongType(PgType type)
{
    throw EngineError(kStorage, "Value does not match its column's type",
                      {"Type: " + std::to_string(static_cast<int>(oidOf(type)))});
}

// Accepts a double only when it is a whole number: 3.0 is sent as 3, while 3.5 or a text throws.
std::int64_t integerFor(const Value& value, PgType type)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    const auto* real = std::get_if<double>(&value);
    if (real == nullptr || *real != static_cast<double>(static_cast<std::int64_t>(*real))) {
        throwWrongType(type);
    }
    return static_cast<std::int64_t>(*real);
}

double realFor(const Value& value, PgType type)
{
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    const auto* integer = std::get_if<std::int64_t>(&value);
    if (integer == nullptr) {
        throwWrongType(type);
    }
    return static_cast<double>(*integer);
}

}  // namespace

unsigned int oidOf(PgType type)
{
    switch (type) {
    case PgType::Int8:
        return kInt8Oid;
    case PgType::Int4:
        return kInt4Oid;
    case PgType::Float8:
        return kFloat8Oid;
    case PgType::Text:
        return kTextOid;
    case PgType::Bool:
        return kBoolOid;
    }
    return kTextOid;
}

PgType pgTypeOf(sql::SqlType type)
{
    switch (type) {
    case sql::SqlType::Integer:
        return PgType::Int8;
    case sql::SqlType::Real:
        return PgType::Float8;
    case sql::SqlType::Text:
        return PgType::Text;
    }
    return PgType::Text;
}

// A false return leaves `bytes` untouched, which lets the caller tell NULL from an empty text:
// that returns true and also appends nothing.
bool encodeValue(PgType type, const Value& value, std::string& bytes)
{
    if (isBlank(value)) {
        return false;
    }
    switch (type) {
    case PgType::Int8:
        appendBigEndian(bytes, integerFor(value, type));
        break;
    case PgType::Int4:
        appendBigEndian(bytes, static_cast<std::int32_t>(integerFor(value, type)));
        break;
    case PgType::Bool:
        bytes += static_cast<char>(integerFor(value, type) != 0 ? 1 : 0);
        break;
    case PgType::Float8:
        appendBigEndian(bytes, bitsAs<std::uint64_t>(realFor(value, type)));
        break;
    case PgType::Text: {
        const auto* text = std::get_if<std::string>(&value);
        if (text == nullptr) {
            throwWrongType(type);
        }
        bytes += *text;
        break;
    }
    }
    return true;
}

// The fixed-size types take their width from the OID and ignore `length`. The caller must have
// ruled out NULL, as PgResult::value does.
Value decodeValue(unsigned int type, const char* bytes, int length)
{
    switch (type) {
    case kBoolOid:
        return std::int64_t{bytes[0] != 0 ? 1 : 0};
    case kInt2Oid:
        return std::int64_t{readBigEndian<std::int16_t>(bytes)};
    case kInt4Oid:
        return std::int64_t{readBigEndian<std::int32_t>(bytes)};
    // Read unsigned, so an OID above 2147483647 stays positive.
    case kOidOid:
        return std::int64_t{readBigEndian<std::uint32_t>(bytes)};
    case kInt8Oid:
        return readBigEndian<std::int64_t>(bytes);
    case kFloat4Oid:
        return static_cast<double>(bitsAs<float>(readBigEndian<std::uint32_t>(bytes)));
    case kFloat8Oid:
        return bitsAs<double>(readBigEndian<std::uint64_t>(bytes));
    default:  // text, varchar, name, bytea: the bytes themselves
        return std::string(bytes, static_cast<std::size_t>(length));
    }
}

std::string copyHeader()
{
    // The length is given because the signature ends in a zero byte, which a plain C string would
    // lose. With the two 32-bit zeros the header is 19 bytes.
    std::string header("PGCOPY\n\xff\r\n\0", 11);
    appendBigEndian(header, std::int32_t{0});
    appendBigEndian(header, std::int32_t{0});
    return header;
}

// The column count comes from `types`: a shorter row is filled up with NULLs, and surplus values
// are ignored. For types Int8 and Text, a row holding just 5 takes 18 bytes: count 2, length 8,
// the eight bytes, then length -1.
void appendCopyRow(std::string& buffer, const std::vector<PgType>& types, const std::vector<Value>& row)
{
    appendBigEndian(buffer, static_cast<std::int16_t>(types.size()));
    std::string field;
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Encoded apart from the buffer first, because the length has to precede the bytes.
        field.clear();
        const bool present = encodeValue(types[i], i < row.size() ? row[i] : Value(), field);
        appendBigEndian(buffer, present ? static_cast<std::int32_t>(field.size()) : std::int32_t{-1});
        buffer += field;
    }
}

void appendCopyEnd(std::string& buffer)
{
    // Stands where the next row's field count would be; no real count is negative.
    appendBigEndian(buffer, std::int16_t{-1});
}

PgResult::PgResult(pg_result* result) : m_result(result)
{}

void PgResultFree::operator()(pg_result* result) const
{
    libpq().PQclear(result);
}

PgResult::~PgResult()
{
    libpq().PQclear(m_result);
}

PgResult::PgResult(PgResult&& other) noexcept : m_result(other.m_result)
{
    // The moved-from object must let go of the result, or both destructors would free it. PQclear
    // does nothing on null.
    other.m_result = nullptr;
}

int PgResult::rows() const
{
    return libpq().PQntuples(m_result);
}

Value PgResult::value(int row, int column) const
{
    // Must come before the decoding: libpq returns an empty string for NULL, too short for a
    // number's bytes.
    if (libpq().PQgetisnull(m_result, row, column) != 0) {
        return {};
    }
    const Libpq& pq = libpq();
    return decodeValue(pq.PQftype(m_result, column), pq.PQgetvalue(m_result, row, column),
                       pq.PQgetlength(m_result, row, column));
}

Value PgResult::scalar() const
{
    return rows() > 0 && libpq().PQnfields(m_result) > 0 ? value(0, 0) : Value();
}

std::vector<sql::SqlRow> PgResult::all() const
{
    const int columns = libpq().PQnfields(m_result);
    std::vector<sql::SqlRow> result(static_cast<std::size_t>(rows()));
    for (std::size_t row = 0; row < result.size(); ++row) {
        result[row].reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            result[row].push_back(value(static_cast<int>(row), column));
        }
    }
    return result;
}

std::int64_t PgResult::changed() const
{
    // libpq gives the count as text, empty for commands that have none, such as CREATE TABLE; that
    // reads as 0.
    const char* count = libpq().PQcmdTuples(m_result);
    return count != nullptr && *count != '\0' ? std::stoll(count) : 0;
}

}  // namespace engine
