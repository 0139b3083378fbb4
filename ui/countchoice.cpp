/*
 * Lists the open counts and turns the user's choice into m_chosen. resume() stores the id of the
 * current row's count and startNew() clears it; both accept the dialog. Cancelling also leaves it
 * empty, so callers must look at the dialog's result before they read chosen(). Table rows follow
 * the order of m_open, which lets a row number serve as its index.
 */
#include "countchoice.h"

#include "localtime.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CountChoice::CountChoice(const std::vector<OpenCount>& open, QWidget* parent)
    : QDialog(parent),
      m_open(open),
      m_counts(new QTableWidget(int(open.size()), 4, this))
{
    setObjectName(QStringLiteral("CountChoice"));
    // The parent is used without a check, so it must not be null.
    setFont(parent->font());
    setWindowTitle(QStringLiteral("Пересчёт"));
    m_counts->setObjectName(QStringLiteral("OpenCounts"));
    m_counts->setHorizontalHeaderLabels(
        {QStringLiteral("Пересчёт"), QStringLiteral("Начал"), QStringLiteral("Когда"), QStringLiteral("Посчитано")});
    m_counts->verticalHeader()->hide();
    m_counts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_counts->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_counts->setSelectionMode(QAbstractItemView::SingleSelection);
    m_counts->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    showCounts();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* resume = buttons->addButton(QStringLiteral("Продолжить"), QDialogButtonBox::AcceptRole);
    resume->setDefault(true);
    // The action role makes the button box emit neither accepted nor rejected, so this button
    // works only through its own clicked signal.
    QPushButton* fresh = buttons->addButton(QStringLiteral("Новый пересчёт"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(resume, &QPushButton::clicked, this, &CountChoice::resume);
    connect(fresh, &QPushButton::clicked, this, &CountChoice::startNew);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating a row, as with a double click or Enter, resumes that count without the button.
    connect(m_counts, &QTableWidget::cellActivated, this, &CountChoice::resume);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Продолжить начатый пересчёт или начать новый?")));
    layout->addWidget(m_counts);
    layout->addWidget(buttons);
    resize(480, 220);
}

// The newest count is chosen at first.
void CountChoice::showCounts()
{
    for (int row = 0; row < int(m_open.size()); ++row) {
        const OpenCount& count = m_open[std::size_t(row)];
        const QStringList cells{QString::fromStdString(count.count.title),
                                QString::fromStdString(count.count.startedBy), localTime(count.count.startedAt),
                                QString::number(count.counted)};
        for (int column = 0; column < cells.size(); ++column) {
            m_counts->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    // The last row is taken as the newest, so the caller must pass the counts oldest first. With
    // three counts this is row 2.
    m_counts->setCurrentCell(int(m_open.size()) - 1, 0);
}

void CountChoice::resume()
{
    const int row = m_counts->currentRow();
    // Without a current row the dialog stays open and nothing is chosen.
    if (row < 0 || row >= int(m_open.size())) {
        return;
    }
    m_chosen = m_open[std::size_t(row)].count.id;
    accept();
}

void CountChoice::startNew()
{
    m_chosen.reset();
    accept();
}
