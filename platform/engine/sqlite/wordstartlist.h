#pragma once

#include <string>
#include <string_view>

namespace engine {

// The word starts of a name (wordStartsOf) as a JSON array of strings: what the SQL function
// sklad_name_starts(name) gives the triggers of the word-start index, which read it with
// json_each. A name that is not text (NULL) has none: "[]".
inline constexpr const char* kWordStartFunction = "sklad_name_starts";
std::string wordStartList(std::string_view name);

}  // namespace engine
