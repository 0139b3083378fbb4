#include "radiogroup.h"

#include <QChildEvent>
#include <QRadioButton>

#include <algorithm>

namespace controls {

// An item is a radio button only once it is built: it is taken when it is polished, which
// happens before the group is first shown.
void RadioGroup::childEvent(QChildEvent* event)
{
    QGroupBox::childEvent(event);
    auto* item = qobject_cast<QRadioButton*>(event->child());
    if (event->type() == QEvent::ChildPolished && item != nullptr) {
        connect(item, &QAbstractButton::toggled, this, &RadioGroup::passTabFocusToSelected, Qt::UniqueConnection);
        passTabFocusToSelected();
    }
}

// Left alone, every item stays in the tab chain until one of them has had the focus, and Tab
// enters the group on its first item whichever is selected.
void RadioGroup::passTabFocusToSelected()
{
    const QList<QRadioButton*> items = findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const bool anySelected =
        std::any_of(items.begin(), items.end(), [](QRadioButton* item) { return item->isChecked(); });
    for (QRadioButton* item : items) {
        item->setFocusPolicy(item->isChecked() || !anySelected ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

}  // namespace controls
