/*
 * Enables or greys the edit actions from the state of the data source's table, worked out afresh
 * at each notification.
 */
#include "editcommands.h"

#include <dataset/datasource.h>
#include <dataset/table.h>

#include <QAction>

EditCommands::EditCommands(dataset::DataSource& source, QAction* undo, QAction* history,
                           std::vector<QAction*> movements, QAction* delivery)
    : m_source(source),
      m_undo(undo),
      m_history(history),
      m_movements(std::move(movements)),
      m_delivery(delivery)
{
    m_source.attach(this);
    update();
}

EditCommands::~EditCommands()
{
    m_source.detach(this);
}

void EditCommands::update()
{
    const dataset::Table* table = m_source.table();
    const bool open = table != nullptr && table->isActive();
    m_undo->setEnabled(open && table->canUndo());
    // A record still being inserted has no stored counterpart, so neither history nor movements
    // apply to it.
    const bool stored = open && !table->isEmpty() && table->state() != dataset::State::Insert;
    m_history->setEnabled(stored && table->hasJournal());
    for (QAction* movement : m_movements) {
        movement->setEnabled(stored && table->canModify());
    }
    // The delivery action is optional, null by default; it needs no current record, so an empty
    // table allows it.
    if (m_delivery != nullptr) {
        m_delivery->setEnabled(open && table->canModify());
    }
}
