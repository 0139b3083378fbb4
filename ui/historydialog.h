#pragma once

#include <dataset/datalink.h>

#include <QDialog>
#include <QMap>
#include <QString>

class QTableWidget;

namespace dataset {
class DataSource;
class Table;
}  // namespace dataset

namespace engine {
struct JournalEntry;
}

// "История записи…": the journal's lines of the current record, newest first: when (local time),
// who, which field, the value before and after, each shown as the field shows it; a receipt's or
// an issue's note as its kind and amount, and the document it came with. It follows the
// current record while it is open, reading only that record's lines. Owned by the window, not
// modal; "Закрыть" and Esc hide it.
class HistoryDialog : public QDialog, private dataset::DataLink {
    Q_OBJECT

public:
    // The lines shown at the most.
    static constexpr int kLines = 500;

    // `titles`: what the window calls each field, by field name (the grid's titles); a field
    // without one goes by its display name.
    HistoryDialog(dataset::DataSource& source, QMap<QString, QString> titles, QWidget* parent);
    ~HistoryDialog() override;

    // The lines shown without scrolling.
    static constexpr int kRowsShown = 8;

    // Reads the current record's lines again.
    void reload();
    // Shows the dialog beside `window`, where it hides nothing of it as far as the screen allows.
    void showBeside(const QWidget* window);
    QTableWidget* lines() const { return m_lines; }

private:
    void dataSetChanged() override { reload(); }
    void dataSetScrolled(int) override { reload(); }
    void activeChanged() override { reload(); }
    void showLine(int row, const dataset::Table& table, const engine::JournalEntry& line);
    void placeBeside();

    dataset::DataSource& m_source;
    QMap<QString, QString> m_titles;
    QTableWidget* m_lines;
    const QWidget* m_beside = nullptr;  // the window the dialog was last shown beside
};
