/*
 * Builds the layout and buttons that dialogs share, with the closing and Enter behaviour already
 * set.
 */
#include "closebutton.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout* layOutWithCloseButton(QDialog* dialog, QWidget* content)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // The Close button has the reject role, so its click arrives as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(content);
    layout->addWidget(buttons);
    return layout;
}

QPushButton* addPlainButton(const QString& text, QLayout* layout)
{
    auto* made = new QPushButton(text);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could press
    // them.
    made->setAutoDefault(false);
    layout->addWidget(made);
    return made;
}
