#pragma once

#include "databinding.h"

#include <dataset/datalink.h>

#include <QWidget>

#include <array>

class QToolButton;

namespace controls {

// A bar of ten buttons that move through the records of a data source and change them.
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

    QToolButton* button(Button which) const { return m_buttons[which]; }
    // Carries out a button's action; errors of the table propagate.
    void click(Button which);

private:
    void activeChanged() override { updateButtons(); }
    void dataSetChanged() override { updateButtons(); }
    void dataSetScrolled(int) override { updateButtons(); }
    void editingChanged() override { updateButtons(); }
    void updateButtons();

    std::array<QToolButton*, kButtonCount> m_buttons{};
    QString m_dataSourceName;
    SourceBinding m_binding{this};
};

}  // namespace controls
