#pragma once

#include <string>

namespace engine {

// Passwords in a server's address, in every form libpq reads one: a URI's user information
// ("postgresql://clerk:secret@db/stock") or query ("...?password=secret"), or a keyword list
// ("host=db password = 'se cret'"). A keyword is recognised in any letter case and percent
// encoding, as is the key of an SSL certificate ("sslpassword"), so that a misspelt keyword
// libpq would refuse is not shown either. Any other text holds none.

// Whether the address carries a password that is not empty. No alias may keep one: the address
// is shown in messages and stored in a file others may read.
bool holdsPassword(const std::string& address);

// The address as it may be shown or kept: every password's value replaced by "****".
std::string withoutPassword(const std::string& address);

}  // namespace engine
