#pragma once

#include <QLineEdit>

#include <functional>

namespace dataset {
class Field;
}

namespace controls {

// The in-place editor of a data grid's cell. Keys that move or end the editing go to the grid
// first; characters the field does not take are refused with a beep.
class CellEditor : public QLineEdit {
    Q_OBJECT

public:
    // Returns true when the grid handled the key.
    using KeyHandler = std::function<bool(QKeyEvent*)>;
    using FocusHandler = std::function<void(QFocusEvent*)>;

    CellEditor(QWidget* parent, KeyHandler gridKeys, FocusHandler focusLost);

    dataset::Field* field() const { return m_field; }
    // Shows `text` of `field`, selected or with the caret at its end.
    void start(dataset::Field* field, const QString& text, bool selected);

protected:
    bool focusNextPrevChild(bool) override { return false; }
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    KeyHandler m_gridKeys;
    FocusHandler m_focusLost;
    dataset::Field* m_field = nullptr;
};

}  // namespace controls
