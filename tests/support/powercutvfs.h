#pragma once

#include <cstdint>

namespace testsupport {

// A SQLite VFS laid over the default one that cuts the power, for tests: every write reaches the
// real file at once, as the operating system's cache takes it, and once armed the VFS keeps, for
// each file opened since, what the disk held at its last sync and the writes and truncations
// since. A cut comes before the Nth write, truncation or sync (counted over every file), or at
// cutNow(): each file is then rewritten as its last synced state with a random part of the later
// writes on it, either whole writes or their 512-byte sectors, and the process ends at once with
// kCutExitCode, as a machine whose power failed does. What was synced is always kept. Until
// armed, it only passes every call through.
//
// Installed before the program opens its first table, it lies beneath the program's buffer of
// log writes, which is laid over the default layer of that moment: the cut falls on what the
// program hands to the disk. One per process; the program under test runs in a process of its
// own (a child forked after the install, or a command with the preload module powercutpreload).
class PowerCutVfs {
public:
    static constexpr int kCutExitCode = 86;

    // Registers the VFS as the process's default (the first time) and returns it.
    static PowerCutVfs& install();

    // Whether another layer was made the default over this one since its install.
    bool hasLayerAbove() const;

    // Counts the points from now and follows the files opened from now; with `point` above 0 the
    // power fails before the point-th write, truncation or sync, the kept writes chosen by `seed`.
    // 0 only counts.
    void arm(int point, std::uint64_t seed);
    bool isArmed() const { return m_armed; }
    // The writes, truncations and syncs counted since arm().
    int points() const { return m_points; }
    // Cuts the power now, after the last point, and ends the process.
    [[noreturn]] void cutNow();
    // Leaves the files as a cut now would, the process going on: for a command that ended, whose
    // exit status is to be seen.
    void cutPower();

    // Used by the VFS's file methods: counts a point, cutting the power when it is the one.
    void reach();

private:
    PowerCutVfs() = default;

    bool m_armed = false;
    int m_points = 0;
    int m_cutAt = 0;
    std::uint64_t m_seed = 0;
};

}  // namespace testsupport
