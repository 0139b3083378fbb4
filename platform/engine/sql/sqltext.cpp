/*
 * Builds pieces of SQL text; names and literals share one quoting routine and differ only in the
 * quote character.
 */
#include "sqltext.h"

namespace engine {

namespace {

std::string quotedWith(const std::string& text, char quote)
{
    std::string quoted(1, quote);
    for (char ch : text) {
        quoted += ch;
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

std::string sqlList(const std::vector<std::string>& terms)
{
    std::string list;
    for (const std::string& term : terms) {
        // The comma depends on the text so far, not on the position: empty leading terms leave
        // none behind.
        list += (list.empty() ? "" : ", ") + term;
    }
    return list;
}

}  // namespace engine
