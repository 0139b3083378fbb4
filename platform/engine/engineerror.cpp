/*
 * Builds the message texts of the engine's exceptions. An EngineError keeps its own text first and
 * each context line after a newline, a layout that retold relies on to swap the text and keep the
 * context.
 */
#include "engineerror.h"

namespace engine {

namespace {

std::string hex4(int code)
{
    static const char* const kDigits = "0123456789ABCDEF";
    const unsigned value = static_cast<unsigned>(code) & 0xFFFFu;
    std::string digits(4, '0');
    for (int i = 0; i < 4; ++i) {
        // Fills from the right, lowest four bits first: 0x2102 gives "2102".
        digits[static_cast<std::size_t>(3 - i)] = kDigits[(value >> (4 * i)) & 0xFu];
    }
    return digits;
}

std::string composeMessage(int code, const std::string& text, const std::vector<std::string>& context)
{
    std::string message = text.empty() ? "Engine error $" + hex4(code) : text;
    for (const std::string& line : context) {
        message += '\n';
        message += line;
    }
    return message;
}

}  // namespace

EngineError::EngineError(int code, const std::string& text, const std::vector<std::string>& context)
    : std::runtime_error(composeMessage(code, text, context)),
      m_code(code)
{}

EngineError retold(const EngineError& failure, int code, const std::string& text)
{
    const std::string message = failure.what();
    // The first newline ends the old text, so later lines of a multi-line text count as context
    // too. The substring keeps that newline as the separator.
    const auto context = message.find('\n');
    return EngineError(code, text + (context == std::string::npos ? std::string() : message.substr(context)));
}

EngineInitError::EngineInitError(int code)
    : std::runtime_error("An error occurred while attempting to initialize the database engine (error $" + hex4(code)
                         + ")")
{}

}  // namespace engine
