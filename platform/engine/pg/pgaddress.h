#pragma once

#include <optional>
#include <string>

namespace engine {

// A text read as the address of a PostgreSQL database: a libpq URI, its scheme
// ("postgresql://", "postgres://") in any letter case, or a libpq keyword list
// ("host=db dbname=stock"). Returns the address as libpq reads it (the scheme in lower case),
// or nothing for any other text (a directory's path).
std::optional<std::string> serverAddress(const std::string& text);

}  // namespace engine
