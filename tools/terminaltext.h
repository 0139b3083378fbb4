#pragma once

#include <string>

// Text from a table or a file as sklad-admin prints it for a terminal or a tab-separated
// listing, so that it shows what it holds and obeys no one: a backslash as "\\", a tab, line
// feed and carriage return as "\t", "\n", "\r", any other control character (C0, DEL) and a
// byte that is not part of well-formed UTF-8 as "\xHH", and a C1 control or a bidirectional
// formatting character (which would reorder what follows it on the line) as "\uHHHH". Every
// other character stays as it is.
std::string terminalText(const std::string& text);
