#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace dataset {
class Field;
}

// "Приход…" and "Расход…": how many kilograms of the current product came in or went out, read
// as the quantity box reads it (the regional decimal separator), and the document or comment
// they came with. Modal; made for one booking and owned by whoever shows it.
class MovementDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind { Receipt, Issue };

    // `quantity`: the field whose typed text the amount is read like; `product`: the name shown.
    MovementDialog(Kind kind, const dataset::Field& quantity, const QString& product, QWidget* parent);

    // After OK: the amount, above 0, and the comment (may be empty).
    double amount() const { return m_amount; }
    QString comment() const;

    QLineEdit* amountBox() const { return m_amountBox; }
    QLineEdit* commentBox() const { return m_commentBox; }

    // OK: an amount that is not a number, or not above 0, is told in the error box and the dialog
    // stays open with it.
    void accept() override;

private:
    const dataset::Field& m_quantity;
    QLineEdit* m_amountBox;
    QLineEdit* m_commentBox;
    double m_amount = 0;
};

// Asks before an issue of more than is in stock: "На складе только N кг. Списать всё равно?",
// N as the quantity is shown, with the buttons "Да" and "Нет" (the default, also Esc). True for
// "Да".
bool confirmIssueBeyondStock(QWidget* parent, const QString& held);
