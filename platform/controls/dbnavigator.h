#pragma once

#include "databinding.h"

#include <dataset/datalink.h>

#include <QWidget>

#include <array>

class QKeyEvent;
class QToolButton;

namespace controls {

// A bar of ten buttons that move through the records of a data source and change them.
//
// The bar is one stop in the window's tab order: while it has the focus, a mark shows the
// chosen button, Left and Right choose another enabled one and Space presses it. A mouse click
// on a button leaves the focus where it was, so an edit box keeps its typed text.
class DBNavigator : public QWidget, public DataAware, private dataset::DataLink {
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)

public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int kButtonCount = nbRefresh + 1;

    explicit DBNavigator(QWidget* parent = nullptr);

    QString dataSourceName() const override { return m_dataSourceName; }
    void setDataSourceName(const QString& name) { m_dataSourceName = name; }
    void setDataSource(dataset::DataSource* source) override;
    dataset::DataSource* dataSource() const override { return m_binding.source(); }

    QToolButton* button(Button which) const { return m_buttons[which]; }
    // Carries out a button's action; errors of the table propagate.
    void click(Button which);
    // The button that Space presses while the bar has the focus.
    Button chosenButton() const { return m_chosen; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void activeChanged() override { updateButtons(); }
    void dataSetChanged() override { updateButtons(); }
    void dataSetScrolled(int) override { updateButtons(); }
    void editingChanged() override { updateButtons(); }
    void updateButtons();
    void choose(Button which);
    void chooseNext(int step);
    void placeFocusMark();

    std::array<QToolButton*, kButtonCount> m_buttons{};
    Button m_chosen = nbFirst;
    QWidget* m_focusMark;
    QString m_dataSourceName;
    SourceBinding m_binding{this};
};

}  // namespace controls
