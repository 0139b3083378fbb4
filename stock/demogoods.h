#pragma once

#include <engine/location.h>
#include <engine/value.h>

#include <string>
#include <vector>

namespace engine {
class Session;
}

namespace stock {

// About twenty goods of a small warehouse, as rows of the goods table.
std::vector<std::vector<engine::Value>> demoGoodsRows();

// Creates a goods table named `tableName` at `location` holding the demo goods. Throws
// EngineError, for one when the table exists already.
void createDemoTable(engine::Session& session, const engine::Location& location, const std::string& tableName);

// A new user's first start: when the alias of the goods is not the user's own but a system-wide
// default naming a directory, and no goods table is there, the directory is made and the demo
// goods are created in it. A table that is there is never touched, and an alias the user defined
// leads to no table but one already there. The first start is remembered in the user's
// configuration folder ($XDG_CONFIG_HOME/sklad/first-start-done) once the demo goods are made or
// a table is found there; afterwards nothing is made, so that a table or a folder gone missing
// fails the start as it does under an alias of the user's own. Throws EngineError.
void provideDemoGoodsOnFirstStart(engine::Session& session);

}  // namespace stock
