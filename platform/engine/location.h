#pragma once

#include <string>

namespace engine {

// Where an alias points: the name of the driver that serves it and the address as written, which
// only that driver reads. Each driver says which texts are addresses of its own
// (TableDriver::locate) and names itself; the session finds the driver for a text
// (Session::locationOf).
struct Location {
    std::string driver;
    std::string address;
};

}  // namespace engine
