#pragma once

// While an object of this class lives, the C library's printf conversion %G writes a double as
// the shortest text that reads back as the same double ("0.30000000000000004", "1E+22"), in place
// of its precision's digits, whatever the locale. It is there for the workbook writer, which
// formats every number with "%.16G": 16 significant digits round some doubles to another one.
// One at a time, on a program's one thread that prints meanwhile; %G is the C library's own
// again after it is gone. Other conversions are untouched, though printf takes its slower path
// for all of them from the first object on.
class ShortestDoubles {
public:
    // Throws std::runtime_error when the C library cannot take the conversion over.
    ShortestDoubles();
    ~ShortestDoubles();
    ShortestDoubles(const ShortestDoubles&) = delete;
    ShortestDoubles& operator=(const ShortestDoubles&) = delete;
};
