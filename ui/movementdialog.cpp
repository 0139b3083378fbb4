/*
 * Asks for the amount and comment of one stock movement, and separately for a yes or no before an
 * oversized issue. Typed text goes through the given field's own parsing in accept(), which stores
 * the amount and closes the dialog only when the check passes. The amount therefore has meaning
 * only after OK, while comment() reads its box at each call.
 */
#include "movementdialog.h"

#include <controls/errorreporting.h>
#include <dataset/errors.h>
#include <dataset/field.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

// Keeps only a reference to `quantity`, so the field must outlive the dialog.
MovementDialog::MovementDialog(Kind kind, const dataset::Field& quantity, const QString& product, QWidget* parent)
    : QDialog(parent),
      m_quantity(quantity),
      m_amountBox(new QLineEdit(this)),
      m_commentBox(new QLineEdit(this))
{
    setObjectName(QStringLiteral("MovementDialog"));
    setWindowTitle(kind == Kind::Receipt ? QStringLiteral("Приход") : QStringLiteral("Расход"));
    m_amountBox->setObjectName(QStringLiteral("MovementAmount"));
    m_commentBox->setObjectName(QStringLiteral("MovementComment"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &MovementDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MovementDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Товар:"), new QLabel(product, this));
    layout->addRow(QStringLiteral("Количество, кг:"), m_amountBox);
    layout->addRow(QStringLiteral("Документ или комментарий:"), m_commentBox);
    layout->addRow(buttons);
}

QString MovementDialog::comment() const
{
    return m_commentBox->text().trimmed();
}

void MovementDialog::accept()
{
    controls::reportingErrors([&] {
        const QVariant amount = m_quantity.valueOfText(m_amountBox->text());
        // The negated comparison also turns away NaN, which `<= 0` would let through; 0 and -2
        // fail, 0.5 passes.
        if (amount.isNull() || !(amount.toDouble() > 0)) {
            throw dataset::ConvertError(QStringLiteral("Количество должно быть больше нуля"));
        }
        m_amount = amount.toDouble();
        QDialog::accept();
    });
    // After a refused amount the focus returns to the box, its text left as typed.
    m_amountBox->setFocus();
}

bool confirmIssueBeyondStock(QWidget* parent, const QString& held)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                    QStringLiteral("На складе только %1 кг. Списать всё равно?").arg(held), QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // With custom buttons the choice is read from the clicked button, not from exec()'s result.
    return box.clickedButton() == yes;
}
