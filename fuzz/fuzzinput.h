#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Reads a fuzzer's bytes as the pieces a target needs.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_size == 0; }
    // The next byte, 0 when none is left.
    std::uint8_t byte()
    {
        if (m_size == 0) {
            return 0;
        }
        --m_size;
        return *m_data++;
    }
    // The next eight bytes as a double (zeros for missing bytes).
    double number()
    {
        unsigned char bytes[sizeof(double)] = {};
        for (unsigned char& b : bytes) {
            b = byte();
        }
        double value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    // Bytes up to the next zero byte (or the end), as they are: possibly not UTF-8 at all.
    std::string bytes()
    {
        std::string text;
        while (m_size > 0) {
            const char next = static_cast<char>(byte());
            if (next == '\0') {
                break;
            }
            text += next;
        }
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};
