#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace dataset {
class DataSource;
}

namespace controls {

// Keeps the records a window shows current while other programs write to the same table.
// On a timer, which fires only while the event loop is idle, and whenever the window becomes
// active, it asks the table whether another connection has saved since the last look; only
// then are the visible records re-read, in place. A record being edited is left alone.
class LiveRefresh : public QObject {
public:
    static constexpr int kIntervalMs = 1000;

    // Watches `source`'s table on behalf of `window`; neither is owned.
    LiveRefresh(dataset::DataSource* source, QWidget* window, int intervalMs = kIntervalMs);

    // Looks once now; returns whether the records were re-read.
    bool check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    dataset::DataSource* m_source;
    QTimer m_timer;
};

}  // namespace controls
