#pragma once

#include <QGroupBox>

namespace controls {

// A framed group of radio buttons of which one is selected. Tab and Shift+Tab enter the group
// on its selected item, never on another one; the arrow keys move the selection within it.
// The items are the group's radio buttons, added as its children (by the window definition).
class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    explicit RadioGroup(QWidget* parent = nullptr) : QGroupBox(parent) {}

protected:
    void childEvent(QChildEvent* event) override;

private:
    void passTabFocusToSelected();
};

}  // namespace controls
