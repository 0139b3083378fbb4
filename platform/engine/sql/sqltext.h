#pragma once

#include <string>
#include <vector>

namespace engine {

// SQL text for an identifier ("Sklad.DB") or a string literal ('text'): the text in the quote,
// every quote inside doubled.
std::string sqlIdentifier(const std::string& name);
std::string sqlLiteral(const std::string& text);
// Terms separated by commas: "a, b, c".
std::string sqlList(const std::vector<std::string>& terms);

}  // namespace engine
