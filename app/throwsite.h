#pragma once

#include <QtGlobal>

#include <exception>

// Where `error` was raised: the address of the code that threw it, relative to the load address
// of the module (the program or a library) holding that code. The same failure raised by the
// same code gives the same address in every run, whatever other errors were thrown and caught
// on the way; 0 when `error` is not a thrown exception still alive on this thread.
quintptr throwSiteOf(const std::exception& error);
