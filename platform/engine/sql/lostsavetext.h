#pragma once

#include "sqlconnection.h"

#include <string>

namespace engine::sql {

// The clerk's words for a write that a failure of the storage stopped, the same for every storage:
// what failed, what the table may hold, and what to do. A storage names what failed (`failed`:
// "Connection to the server was lost") and when to try again (`retryWhen`: "once the server
// answers"). As a save's: "<failed>: nothing was saved. Save again <retryWhen>", or, when
// something may stand, "...: the change may have been saved. Save again <retryWhen>, or cancel to
// see what the table holds"; as an undo's, the same of undoing, with a refresh to see.
std::string lostSaveText(const std::string& failed, SaveDoubt doubt, bool undo, const std::string& retryWhen);

}  // namespace engine::sql
