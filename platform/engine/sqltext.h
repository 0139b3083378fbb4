#pragma once

#include <string>

namespace engine {

// SQL text for an identifier ("Sklad.DB") or a string literal ('text'): the text in the quote,
// every quote inside doubled.
std::string sqlIdentifier(const std::string& name);
std::string sqlLiteral(const std::string& text);

}  // namespace engine
