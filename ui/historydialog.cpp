/*
 * Shows the journal of the source's current record as a table of six columns, in a dialog that can
 * stand beside another window. reload reads the entries and showLine turns each into cells, with
 * one layout for field changes and another for movement notes. The dialog's size follows its
 * lines, so a reload while visible also places it again. It is attached to the data source from
 * construction to destruction.
 */
#include "historydialog.h"

#include "besidewindow.h"
#include "closebutton.h"
#include "localtime.h"

#include <dataset/datasource.h>
#include <dataset/field.h>
#include <dataset/table.h>
#include <engine/journal.h>

#include <QDateTime>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Pairs of a journal kind and its UTF-8 wording; a new kind needs a row here to be shown in words.
const char* const kKinds[][2] = {
    {engine::kJournalInsert, "добавлена"},
    {engine::kJournalUpdate, "изменена"},
    {engine::kJournalDelete, "удалена"},
    {engine::kJournalUndoInsert, "добавление отменено"},
    {engine::kJournalUndoUpdate, "изменение отменено"},
    {engine::kJournalUndoDelete, "удаление отменено"},
    {engine::kJournalReceipt, "приход"},
    {engine::kJournalIssue, "расход"},
    {engine::kJournalUndoReceipt, "приход отменён"},
    {engine::kJournalUndoIssue, "расход отменён"},
    {engine::kJournalCount, "пересчёт"},
    {engine::kJournalUndoCount, "пересчёт отменён"},
};

QString kindText(const std::string& kind)
{
    for (const auto& [name, text] : kKinds) {
        if (kind == name) {
            return QString::fromUtf8(text);
        }
    }
    // A kind without a row above is shown as the journal spells it.
    return QString::fromStdString(kind);
}

// A value of the journal as the field shows it.
QString shown(const dataset::Field* field, const std::optional<std::string>& value)
{
    // An absent value gives an empty cell.
    if (!value) {
        return {};
    }
    // Without a matching field in the table there is no type to convert by, so the journal's text
    // is shown raw.
    if (field == nullptr) {
        return QString::fromStdString(*value);
    }
    // The journal's text becomes a value of the column's type, then the field's own value, then
    // its display text, so that it reads as in the field.
    return field->displayTextOf(field->fromStored(engine::journalValue(value, field->columnType())));
}

// A movement's note: the kind with the amount as the quantity shows it, and the comment.
QStringList noteCells(const dataset::Table& table, const engine::JournalEntry& line)
{
    // In a movement's note `before` carries the amount and `after` the comment, not an old and a
    // new value.
    QString amount = shown(table.findField(QStringLiteral("Kol")), line.before);
    // The kind's word already tells the direction: an amount shown as -5 under kJournalIssue reads
    // "расход 5 кг".
    if (amount.startsWith(QLatin1Char('-'))) {
        amount.remove(0, 1);
    }
    return {kindText(line.kind) + QStringLiteral(" ") + amount + QStringLiteral(" кг"), QStringLiteral("Документ"),
            QString(), line.after ? QString::fromStdString(*line.after) : QString()};
}

}  // namespace

HistoryDialog::HistoryDialog(dataset::DataSource& source, QMap<QString, QString> titles, QWidget* parent)
    : QDialog(parent),
      m_source(source),
      m_titles(std::move(titles)),
      m_lines(new QTableWidget(this))
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(QStringLiteral("История записи"));
    m_lines->setObjectName(QStringLiteral("HistoryLines"));
    m_lines->setColumnCount(6);
    m_lines->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Кто"), QStringLiteral("Действие"),
                                        QStringLiteral("Поле"), QStringLiteral("Было"), QStringLiteral("Стало")});
    m_lines->setAccessibleName(QStringLiteral("Изменения записи"));
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->verticalHeader()->hide();
    m_lines->horizontalHeader()->setStretchLastSection(true);
    // As wide as the lines need, as tall as kRowsShown of them; more scroll.
    m_lines->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The fixed-size constraint keeps the dialog at its layout's size hint, so it grows and
    // shrinks with the table and can't be resized by hand.
    layOutWithCloseButton(this, m_lines)->setSizeConstraint(QLayout::SetFixedSize);
    m_source.attach(this);
    reload();
}

void HistoryDialog::showBeside(const QWidget* window)
{
    // Kept for later, since reload places the dialog again beside the same window.
    m_beside = window;
    placeBeside();
    show();
    raise();
}

void HistoryDialog::placeBeside()
{
    // Sized first, so that the placing works with the size the lines now need.
    adjustSize();
    placeWindowBeside(this, m_beside);
}

HistoryDialog::~HistoryDialog()
{
    // The source must not be left with a pointer to a destroyed dialog.
    m_source.detach(this);
}

void HistoryDialog::reload()
{
    // The table may be null or closed; `entries` then stays empty, the rows are removed, and the
    // loop below never dereferences the pointer.
    dataset::Table* table = m_source.table();
    std::vector<engine::JournalEntry> entries;
    if (table != nullptr && table->isActive()) {
        entries = table->currentRecordHistory(kLines);
    }
    if (table != nullptr && table->isActive() && !table->isEmpty()) {
        setWindowTitle(QStringLiteral("История записи %1").arg(table->field(0)->displayText()));
    }
    m_lines->setRowCount(static_cast<int>(entries.size()));
    for (std::size_t row = 0; row < entries.size(); ++row) {
        showLine(static_cast<int>(row), *table, entries[row]);
    }
    m_lines->resizeColumnsToContents();
    const int rowHeight = m_lines->verticalHeader()->defaultSectionSize();
    // Room for the header, kRowsShown rows and the frame's two edges; set at each reload, after
    // the columns are fitted.
    m_lines->setMaximumHeight(m_lines->horizontalHeader()->height() + kRowsShown * rowHeight
                              + 2 * m_lines->frameWidth());
    // Its size follows the lines: placed again, it stays beside the window and on the screen.
    if (isVisible() && m_beside != nullptr) {
        placeBeside();
    }
}

void HistoryDialog::showLine(int row, const dataset::Table& table, const engine::JournalEntry& line)
{
    const QString fieldName = QString::fromStdString(line.field);
    const dataset::Field* field = table.findField(fieldName);
    // The caller's title for the field comes first, then the field's display name; a name the
    // table doesn't know is shown as it stands.
    const QString title = field != nullptr ? m_titles.value(field->fieldName(), field->displayName()) : fieldName;
    const QStringList cells =
        QStringList{localTime(line.at), QString::fromStdString(line.who)}
        + (engine::isMovementNote(line)
               ? noteCells(table, line)
               : QStringList{kindText(line.kind), title, shown(field, line.before), shown(field, line.after)});
    // Both layouts give four cells after the time and the person, which fills the six columns.
    for (int column = 0; column < cells.size(); ++column) {
        // The table widget owns the item and deletes the one it replaces.
        m_lines->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}
