/*
 * Works down a list of changed products until none is left or the user leaves to count one again.
 * keepChosen() hands a record to the callback and, on success, removes it; recountChosen()
 * remembers a record and rejects the dialog. A row number indexes both m_products and the list
 * widget, so the two must shrink together.
 */
#include "countconflictdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CountConflictDialog::CountConflictDialog(const std::vector<engine::NamedProduct>& products, Keep keep, QWidget* parent)
    : QDialog(parent),
      m_products(products),
      m_keep(std::move(keep)),
      m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("CountConflict"));
    setFont(parent->font());
    setWindowTitle(QStringLiteral("Товары изменены после пересчёта"));
    m_list->setObjectName(QStringLiteral("ChangedProducts"));
    for (const engine::NamedProduct& product : products) {
        // An empty name is shown as a deleted product; the record number before it still tells
        // such rows apart.
        const QString name = product.name.empty() ? QStringLiteral("(удалён)") : QString::fromStdString(product.name);
        m_list->addItem(QStringLiteral("%1  %2").arg(product.record).arg(name));
    }
    m_list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* recount = buttons->addButton(QStringLiteral("Пересчитать"), QDialogButtonBox::ActionRole);
    QPushButton* keeping = buttons->addButton(QStringLiteral("Оставить"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(recount, &QPushButton::clicked, this, &CountConflictDialog::recountChosen);
    connect(keeping, &QPushButton::clicked, this, &CountConflictDialog::keepChosen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Пересчитать товар или оставить подсчитанное количество?")));
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

void CountConflictDialog::keepChosen()
{
    const int row = m_list->currentRow();
    // When the callback returns false the row stays, so the user can try again or choose
    // otherwise.
    if (row < 0 || !m_keep(m_products[std::size_t(row)].record)) {
        return;
    }
    m_products.erase(m_products.begin() + row);
    // takeItem gives up the list's ownership, so the item is deleted here. After row 1 of three
    // goes, the former row 2 is row 1 in both places.
    delete m_list->takeItem(row);
    if (m_products.empty()) {
        accept();
    }
}

void CountConflictDialog::recountChosen()
{
    const int row = m_list->currentRow();
    // With no row selected the dialog still closes, and recount() stays empty as after a cancel.
    if (row >= 0) {
        m_recount = m_products[std::size_t(row)].record;
    }
    reject();
}
