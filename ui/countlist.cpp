/*
 * Shows the records a table holds in memory beside the quantities counted for them, matched by
 * record number. Keys and clicks move the table, not the widget's own cursor; the table's
 * notifications then run reload(), which fetches the counts and rebuilds the rows. m_counted
 * covers just the rows of the last reload, so currentCounted() answers from it without another
 * read.
 */
#include "countlist.h"

#include <controls/errorreporting.h>
#include <dataset/regionalsettings.h>
#include <report/milligrams.h>

#include <QHeaderView>
#include <QKeyEvent>

namespace {

// The order must match kTitles and the texts in showRow; the last entry is the number of columns.
enum Column { Article, Name, OnRecord, Price, Counted, Difference, Columns };

const QStringList kTitles = {QStringLiteral("Артикул"),        QStringLiteral("Наименование"),
                             QStringLiteral("По учёту, кг"),   QStringLiteral("Цена, руб"),
                             QStringLiteral("Фактически, кг"), QStringLiteral("Разница, кг")};

// Counted less than on record is negative, as a shortage is.
QString differenceText(const QVariant& kol, double counted)
{
    // An empty quantity on record counts as zero. Both sides become milligrams before the
    // subtraction, which avoids subtracting binary fractions: 1.2 counted against 1.5 gives minus
    // 0.3.
    const report::Milligrams onRecord = kol.isNull() ? report::Milligrams() : report::Milligrams::of(kol.toDouble());
    return (report::Milligrams::of(counted) - onRecord).text(dataset::RegionalSettings::system());
}

}  // namespace

CountList::CountList(dataset::Table& table, const stock::GoodsFields& fields, CountedOf countedOf, QWidget* parent)
    : QTableWidget(0, Columns, parent),
      m_table(table),
      m_fields(fields),
      m_countedOf(std::move(countedOf)),
      m_source(&table)
{
    setObjectName(QStringLiteral("CountList"));
    setHorizontalHeaderLabels(kTitles);
    verticalHeader()->hide();
    // The widget holds only the table's window of rows, so a scroll bar would show a position
    // within that window, not within the table.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    // One height for the rows lets bufferCount() find how many fit by division.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_source.attach(this);
}

CountList::~CountList()
{
    // Detached while the list's members still exist, so no notification reaches a list partly
    // destroyed.
    m_source.detach(this);
}

std::optional<double> CountList::currentCounted() const
{
    if (!m_table.isActive() || m_table.isEmpty()) {
        return std::nullopt;
    }
    const auto number = m_table.numberAt(m_table.activeRow());
    const auto found = number ? m_counted.find(*number) : m_counted.end();
    return found == m_counted.end() ? std::nullopt : std::optional<double>(found->second);
}

void CountList::reload()
{
    std::vector<std::int64_t> numbers;
    const int rows = m_table.isActive() && !m_table.isEmpty() ? m_table.windowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        // A row without a number cannot be looked up; it is still shown, with the counted quantity
        // and difference blank.
        if (const auto number = m_table.numberAt(row)) {
            numbers.push_back(*number);
        }
    }
    // Told here, not thrown: the table hears of it in the middle of its own operation.
    m_counted.clear();
    if (!numbers.empty()) {
        // The map was emptied first, so a failed read leaves those cells blank instead of showing
        // old quantities against new rows.
        controls::reportingErrors([&] { m_counted = m_countedOf(numbers); });
    }
    setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const auto number = m_table.numberAt(row);
        const auto found = number ? m_counted.find(*number) : m_counted.end();
        showRow(row, found == m_counted.end() ? std::nullopt : std::optional<double>(found->second));
    }
    if (rows > 0) {
        // The current row follows the table, while the column stays where the user had it; with
        // none yet, -1 becomes 0.
        setCurrentCell(m_table.activeRow(), currentColumn() < 0 ? 0 : currentColumn());
    }
    // Sent after every reload, even when the same product is still current, so receivers must bear
    // repeats.
    emit productChanged();
}

void CountList::showRow(int row, const std::optional<double>& counted)
{
    const auto value = [&](const dataset::Field* field) { return m_table.valueAt(row, m_table.indexOf(field)); };
    const QVariant kol = value(m_fields.kol);
    const QStringList texts{m_fields.number->displayTextOf(value(m_fields.number)),
                            m_fields.name->displayTextOf(value(m_fields.name)),
                            m_fields.kol->displayTextOf(kol),
                            m_fields.cena->displayTextOf(value(m_fields.cena)),
                            counted ? m_fields.kol->displayTextOf(*counted) : QString(),
                            counted ? differenceText(kol, *counted) : QString()};
    for (int column = 0; column < Columns; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setTextAlignment(column == Name ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        // The widget takes ownership of the item and deletes the one it replaces.
        setItem(row, column, item);
    }
}

bool CountList::moveByKey(int key)
{
    // A page is one row less than fits, so one row stays in view as a landmark: with 10 rows it
    // moves 9. It is at least 1, or a very low list would not move.
    const int page = std::max(bufferCount() - 1, 1);
    switch (key) {
    case Qt::Key_Up:
        m_table.prior();
        return true;
    case Qt::Key_Down:
        m_table.next();
        return true;
    case Qt::Key_PageUp:
        m_table.moveBy(-page);
        return true;
    case Qt::Key_PageDown:
        m_table.moveBy(page);
        return true;
    case Qt::Key_Home:
        m_table.first();
        return true;
    case Qt::Key_End:
        m_table.last();
        return true;
    default:
        return false;
    }
}

void CountList::keyPressEvent(QKeyEvent* event)
{
    bool moved = false;
    controls::reportingErrors([&] { moved = moveByKey(event->key()); });
    if (!moved) {
        // Other keys keep the widget's own handling, so Left and Right still move between columns.
        QTableWidget::keyPressEvent(event);
    }
}

// A click makes the product clicked current, as in the grid.
void CountList::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0 && m_table.isActive()) {
        // moveBy takes a distance: a click on row 5 with row 2 active moves by 3.
        controls::reportingErrors([&] { m_table.moveBy(row - m_table.activeRow()); });
    }
    // The base handler is not called, so the selection comes from reload() and the focus is set by
    // hand.
    setFocus();
}

void CountList::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    // Another height can fit another number of records, so the source is told to ask again.
    m_source.bufferCountChanged();
}

// The rows that fit below the titles.
int CountList::bufferCount() const
{
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    // Division drops a row only partly visible: a height of 205 with rows of 20 gives 10. The
    // result is at least 1, even before the list has any height.
    return std::max(viewport()->height() / rowHeight, 1);
}
