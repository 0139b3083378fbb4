#pragma once

#include "countlist.h"

#include <controls/liverefresh.h>
#include <dataset/table.h>
#include <engine/stockcount.h>
#include <stock/goodstable.h>

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// "Пересчёт…": the window a stock count is typed in, beside the main one. Its list shows the
// goods as the main window's grid does (its ordering and range) through a table of its own, a
// window of records at a time, with each product's counted quantity; the clerk types the
// quantity found on the shelf, and Enter stores it in the count at once and moves down. The count
// is applied ("Провести") through the main window's table, so that its undo takes the whole count
// back. Owned by the main window, not modal; Esc or "Закрыть" hides it, the count stays open.
class CountWindow : public QDialog {
    Q_OBJECT

public:
    // A count of `goods` (open), the main window's table whose ordering and range the list follows.
    CountWindow(dataset::Table& goods, const stock::GoodsFields& goodsFields, const engine::StockCount& count,
                QWidget* parent);
    ~CountWindow() override;

    const engine::StockCount& count() const { return m_count; }
    dataset::Table& table() { return m_table; }
    CountList* list() const { return m_list; }
    QLineEdit* countedBox() const { return m_countedBox; }
    QLabel* status() const { return m_status; }

    // Stores the quantity typed for the current product (empty text clears it) and moves down.
    // A text that is no quantity is shown in the error box, and the box keeps it.
    void storeTyped();
    // Adds the counted quantities of a scanner's file (readCountedQuantities) into the count: each
    // product's quantity in the file replaces the one counted. Nothing is stored when a row fails.
    void loadFile(const QString& path);
    // "Провести": applies the count. Where products changed since they were counted, the refusal
    // is shown and the clerk re-counts them or keeps their quantities, then applies again.
    // Returns whether the count was applied.
    bool apply();
    // "Ведомость расхождений…": the differences report's preview.
    void previewDifferences();

signals:
    // The count was applied: it is closed, and the main window's table holds its quantities.
    void applied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void openAsShown(const dataset::Table& goods);
    std::map<std::int64_t, double> countedOf(const std::vector<std::int64_t>& numbers);
    QWidget* makeButtons();
    void showCurrent();
    void countProducts();
    void showStatus();
    void askFile();
    bool settleConflict(const engine::CountConflict& conflict);

    dataset::Table& m_goods;
    const stock::GoodsFields& m_goodsFields;
    engine::StockCount m_count;
    dataset::Table m_table{QStringLiteral("CountTable")};
    stock::GoodsFields m_fields;
    CountList* m_list;
    QLineEdit* m_countedBox;
    QLabel* m_status;
    QString m_total;             // how many products the list shows, counted once at the start
    std::int64_t m_counted = 0;  // how many the count holds, as far as this window knows
    std::unique_ptr<controls::LiveRefresh> m_liveRefresh;
};
