#include "dbnavigator.h"

#include "feedback.h"
#include "navigatoricons.h"

#include <dataset/table.h>

#include <QToolButton>

namespace controls {

namespace {

constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 25;

const char* const kToolTips[DBNavigator::kButtonCount] = {
    "First record", "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data",
};

const char* const kButtonNames[DBNavigator::kButtonCount] = {
    "nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh",
};

}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(kButtonNames[i]));
        button->setGeometry(kButtonWidth * i, 0, kButtonWidth, kButtonHeight);
        button->setToolTip(QLatin1String(kToolTips[i]));
        button->setIcon(navigatorIcon(i));
        // Clicking a button leaves the focus where it is, so an edit box keeps its typed text.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, i] { click(static_cast<Button>(i)); });
        m_buttons[static_cast<std::size_t>(i)] = button;
    }
    resize(kButtonWidth * kButtonCount, kButtonHeight);
    updateButtons();
}

void DBNavigator::setDataSource(dataset::DataSource* source)
{
    m_binding.setSource(source);
}

void DBNavigator::click(Button which)
{
    dataset::Table* table = m_binding.activeTable();
    if (table == nullptr) {
        return;
    }
    switch (which) {
    case nbFirst:
        table->first();
        break;
    case nbPrior:
        table->prior();
        break;
    case nbNext:
        table->next();
        break;
    case nbLast:
        table->last();
        break;
    case nbInsert:
        table->insert();
        break;
    case nbDelete:
        if (confirmDelete(window())) {
            table->deleteRecord();
        }
        break;
    case nbEdit:
        table->edit();
        break;
    case nbPost:
        table->post();
        break;
    case nbCancel:
        table->cancel();
        break;
    case nbRefresh:
        table->refresh();
        break;
    }
}

void DBNavigator::updateButtons()
{
    const dataset::Table* table = m_binding.activeTable();
    const bool open = table != nullptr;
    const bool modifiable = open && table->canModify();
    const bool editing = open && table->isEditing();
    const bool empty = open && table->isEmpty();
    const bool canGoBack = open && !empty && !table->isFirst();
    const bool canGoOn = open && !empty && !table->isLast();
    const bool enabled[kButtonCount] = {
        canGoBack, canGoBack, canGoOn, canGoOn, modifiable, modifiable && !empty,
        modifiable && !editing, modifiable && editing, modifiable && editing, modifiable,
    };
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[static_cast<std::size_t>(i)]->setEnabled(enabled[i]);
    }
}

}  // namespace controls
