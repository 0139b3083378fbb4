#pragma once

#include <engine/stockcount.h>

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QListWidget;

// After an apply refused for products changed since they were counted: the products it names,
// each to re-count ("Пересчитать": the dialog closes and the list goes to it) or to keep
// ("Оставить": its counted quantity stands against the product as it is now). Accepted once every
// product named is kept, for the count to be applied again. Modal; made for one refusal.
class CountConflictDialog : public QDialog {
    Q_OBJECT

public:
    // `keep` keeps a product's counted quantity; false when that failed (and was shown).
    using Keep = std::function<bool(std::int64_t record)>;

    CountConflictDialog(const std::vector<engine::NamedProduct>& products, Keep keep, QWidget* parent);

    QListWidget* products() const { return m_list; }
    // After a rejection by "Пересчитать": the product to count again.
    std::optional<std::int64_t> recount() const { return m_recount; }
    void keepChosen();
    void recountChosen();

private:
    std::vector<engine::NamedProduct> m_products;
    Keep m_keep;
    QListWidget* m_list;
    std::optional<std::int64_t> m_recount;
};
