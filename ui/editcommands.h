#pragma once

#include <dataset/datalink.h>

#include <vector>

class QAction;

namespace dataset {
class DataSource;
}

// The "Правка" menu's commands kept greyed while they cannot act: undo while the window has no
// save of its own to take back or the table cannot be written, the record's history while the
// table has no journal or no stored record is current, the receipt and the issue while the table
// cannot be written or no stored record is current, the delivery from a file while the table
// cannot be written. Listens to the window's data source.
class EditCommands : private dataset::DataLink {
public:
    EditCommands(dataset::DataSource& source, QAction* undo, QAction* history, std::vector<QAction*> movements,
                 QAction* delivery = nullptr);
    ~EditCommands() override;
    EditCommands(const EditCommands&) = delete;
    EditCommands& operator=(const EditCommands&) = delete;

    // Greys or enables the commands as the table now stands.
    void update();

private:
    void activeChanged() override { update(); }
    void dataSetChanged() override { update(); }
    void dataSetScrolled(int) override { update(); }
    void editingChanged() override { update(); }

    dataset::DataSource& m_source;
    QAction* m_undo;
    QAction* m_history;
    std::vector<QAction*> m_movements;
    QAction* m_delivery;
};
