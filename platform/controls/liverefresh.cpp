#include "liverefresh.h"

#include <dataset/datasource.h>
#include <dataset/table.h>

#include <QEvent>
#include <QWidget>

namespace controls {

LiveRefresh::LiveRefresh(dataset::DataSource* source, QWidget* window, int intervalMs) : m_source(source)
{
    window->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, &LiveRefresh::check);
    m_timer.start(intervalMs);
}

bool LiveRefresh::check()
{
    dataset::Table* table = m_source->table();
    if (table == nullptr) {
        return false;
    }
    try {
        return table->refreshIfChangedElsewhere();
    } catch (const std::exception&) {
        // Nobody asked for this look: a failing table would put up a box every tick. The
        // clerk's next action on the table meets the same fault and reports it.
        return false;
    }
}

bool LiveRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        check();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace controls
