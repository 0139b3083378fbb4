/*
 * Searches the goods by part of a name while the clerk types. Each change of the text runs reload,
 * which fills the list and m_found in the same order, so that a list row is also the index of its
 * record. choose relies on this to hand the record to the table. Key presses are split between the
 * box, the list and the dialog, so that the focus can stay in the text.
 */
#include "finddialog.h"

#include <controls/errorreporting.h>
#include <dataset/field.h>
#include <dataset/table.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// 1 234: the digits in threes, a no-break space between, as the grid's numbers are grouped.
QString grouped(std::int64_t count)
{
    QString digits = QString::number(count);
    // Works from the right, so earlier insertions don't shift later places: 1234567 gets a space
    // at 4, then at 1, giving 1 234 567. Three digits or fewer get none.
    for (int at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QChar(0x00A0));
    }
    return digits;
}

}  // namespace

FindDialog::FindDialog(dataset::Table& table, const dataset::Field* name, const dataset::Field* number, QWidget* parent)
    : QDialog(parent),
      m_table(table),
      m_name(name),
      m_number(number),
      m_text(new QLineEdit(this)),
      m_matches(new QListWidget(this)),
      m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Найти"));
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setPlaceholderText(QStringLiteral("Часть наименования"));
    m_matches->setObjectName(QStringLiteral("FindMatches"));
    m_status->setObjectName(QStringLiteral("FindStatus"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_matches);
    layout->addWidget(m_status);
    resize(320, 420);
    m_text->installEventFilter(this);
    connect(m_text, &QLineEdit::textChanged, this, [this] { controls::reportingErrors([&] { reload(); }); });
    connect(m_matches, &QListWidget::itemActivated, this, [this] { choose(); });
}

void FindDialog::reload()
{
    // Cleared before the search: should findByName throw, no row is current and choose does
    // nothing with the records left in m_found.
    m_matches->clear();
    m_status->clear();
    dataset::Table::Found found = m_table.findByName(m_text->text(), kShown, kCounted);
    m_found = std::move(found.records);
    for (const dataset::Record& record : m_found) {
        m_matches->addItem(itemText(record));
    }
    if (!m_found.empty()) {
        // The first match is made current so that Enter works straight after typing.
        m_matches->setCurrentRow(0);
    }
    m_status->setText(restText(found.count));
}

void FindDialog::choose()
{
    const int row = m_matches->currentRow();
    if (row < 0 || row >= static_cast<int>(m_found.size())) {
        return;
    }
    controls::reportingErrors([&] {
        // The notice is set only when goToFound returns true; otherwise the status keeps the count
        // of matches.
        if (m_table.goToFound(m_found[static_cast<std::size_t>(row)])) {
            m_status->setText(QStringLiteral("Товар вне диапазона: показаны все товары"));
        }
    });
}

QString FindDialog::itemText(const dataset::Record& record) const
{
    const auto value = [&](const dataset::Field* field) {
        // A record's values are found by the field's index in the table, not by the order shown
        // here.
        return field->displayTextOf(record.values.at(static_cast<std::size_t>(m_table.indexOf(field))));
    };
    return value(m_name) + QStringLiteral("  (") + value(m_number) + QStringLiteral(")");
}

QString FindDialog::restText(std::int64_t count) const
{
    // With 100 listed, 250 matches give "и ещё 150"; above kCounted the text is "более 10 000",
    // and when all are listed it stays empty.
    if (count > kCounted) {
        return QStringLiteral("более ") + grouped(kCounted);
    }
    if (count > static_cast<std::int64_t>(m_found.size())) {
        return QStringLiteral("и ещё ") + grouped(count - static_cast<std::int64_t>(m_found.size()));
    }
    return {};
}

// Enter chooses; Esc closes, as a dialog's Esc does.
void FindDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Not passed on to QDialog, where Enter would press a default button if there were one.
        choose();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Up and Down in the text box move through the list, so that the hands stay on the keys.
bool FindDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            QCoreApplication::sendEvent(m_matches, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
