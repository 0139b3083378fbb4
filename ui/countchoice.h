#pragma once

#include <engine/stockcount.h>

#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QTableWidget;

// "Пересчёт…" where counts are open: which one to resume (its title, who started it, when, how
// many products it holds), or a new one. Modal; made for one choice.
class CountChoice : public QDialog {
    Q_OBJECT

public:
    // An open count and how many products it holds a counted quantity of.
    struct OpenCount {
        engine::StockCount count;
        std::int64_t counted = 0;
    };

    CountChoice(const std::vector<OpenCount>& open, QWidget* parent);

    QTableWidget* counts() const { return m_counts; }
    // After Accepted: the count chosen to resume, none for a new count.
    std::optional<std::int64_t> chosen() const { return m_chosen; }

private:
    void showCounts();
    void resume();
    void startNew();

    std::vector<OpenCount> m_open;
    QTableWidget* m_counts;
    std::optional<std::int64_t> m_chosen;
};
