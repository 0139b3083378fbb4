/*
 * Builds quoted SQL text, the two public functions differing only in the quote character.
 */
#include "sqltext.h"

namespace engine {

namespace {

std::string quotedWith(const std::string& text, char quote)
{
    std::string quoted(1, quote);
    for (char ch : text) {
        quoted += ch;
        // Doubled, an inner quote cannot end the text early: a'b becomes 'a''b'.
        if (ch == quote) {
            quoted += quote;
        }
    }
    return quoted + quote;
}

}  // namespace

std::string sqlIdentifier(const std::string& name)
{
    return quotedWith(name, '"');
}

std::string sqlLiteral(const std::string& text)
{
    return quotedWith(text, '\'');
}

}  // namespace engine
