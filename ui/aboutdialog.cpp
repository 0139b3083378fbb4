/*
 * Puts together the text about the program and the table in use and shows it in one label above a
 * close button. The constructor takes its text from lines(), which is static and so works without
 * a dialog. The table's location is looked up through its alias at each call, and a failed lookup
 * becomes part of the text.
 */
#include "aboutdialog.h"

#include "closebutton.h"

#include <dataset/table.h>
#include <engine/aliases.h>
#include <engine/session.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Where the table's alias leads now, as the engine reads the alias file; the engine's message
// when it cannot tell.
QStringList whereTheTableIs(const dataset::Table& table)
{
    // A failure gives one line instead of two: the error's message stands where the address would,
    // and the driver is left out.
    try {
        const std::string alias = table.databaseName().toStdString();
        const engine::Location location =
            engine::standardSession().locationOf(engine::AliasRegistry().addressOf(alias));
        return {QStringLiteral("Расположение: %1").arg(QString::fromStdString(location.address)),
                QStringLiteral("Драйвер: %1").arg(QString::fromLatin1(location.driver.c_str()))};
    } catch (const std::exception& error) {
        return {QStringLiteral("Расположение: %1").arg(QString::fromUtf8(error.what()))};
    }
}

}  // namespace

AboutDialog::AboutDialog(const dataset::Table& table, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("О программе"));
    auto* text = new QLabel(lines(table).join(QLatin1Char('\n')), this);
    // Plain text keeps Qt from reading markup into a table name or an error message, and keeps the
    // line feeds as line breaks.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The fixed size constraint holds the dialog at its layout's size hint, so it fits the text
    // and cannot be resized.
    layOutWithCloseButton(this, text)->setSizeConstraint(QLayout::SetFixedSize);
}

QStringList AboutDialog::lines(const dataset::Table& table)
{
    QStringList lines = {
        QStringLiteral("Программа складского учета"),
        QStringLiteral("Версия %1").arg(QStringLiteral(SKLAD_VERSION)),
        QStringLiteral("Распространяется по лицензии MIT."),
        QString(),
        QStringLiteral("Таблица: %1").arg(table.tableName()),
        QStringLiteral("Псевдоним: %1").arg(table.databaseName()),
    };
    lines << whereTheTableIs(table);
    const QString journal = table.hasJournal() ? QStringLiteral("с журналом изменений")
                                               : QStringLiteral("без журнала изменений (прежний формат)");
    lines << QStringLiteral("Формат: %1%2")
                 .arg(journal, table.canModify() ? QString() : QStringLiteral(", только чтение"));
    return lines;
}
