#pragma once

#include <dataset/record.h>

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace dataset {
class Field;
class Table;
}  // namespace dataset

// "Найти…": a text box and the goods whose name holds the text (Table::findByName), in the
// table's ordering, read again at each change of the text: the first kShown with how many more
// match. Enter or a double click makes the chosen product current in the grid; Esc closes it.
// Owned by the window, not modal; it reads the table only while it is shown.
class FindDialog : public QDialog {
    Q_OBJECT

public:
    // The products listed at the most, and the matches counted exactly: beyond, an estimate.
    static constexpr int kShown = 100;
    static constexpr std::int64_t kCounted = 10000;

    // `name` and `number`: the fields a product is listed by.
    FindDialog(dataset::Table& table, const dataset::Field* name, const dataset::Field* number, QWidget* parent);

    QLineEdit* text() const { return m_text; }
    QListWidget* matches() const { return m_matches; }
    QLabel* status() const { return m_status; }

    // Lists the matches of the text as the table now stands.
    void reload();
    // Makes the chosen product (the first when none is chosen) current.
    void choose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString itemText(const dataset::Record& record) const;
    QString restText(std::int64_t count) const;

    dataset::Table& m_table;
    const dataset::Field* m_name;
    const dataset::Field* m_number;
    QLineEdit* m_text;
    QListWidget* m_matches;
    QLabel* m_status;
    std::vector<dataset::Record> m_found;
};
