/*
 * A bar of ten buttons that move through, edit and refresh the table behind its data source. Mouse
 * clicks and the space bar both end in click(), which acts on the table active at that moment,
 * with errors going through reportingErrors(). updateButtons() derives from the table's state
 * which buttons are enabled. The bar takes the keyboard focus itself: the arrow keys change
 * m_chosen among the enabled buttons, and a dotted mark shows the choice. Button number, tooltip,
 * name, icon and enabled state all share one index, so their orders must agree.
 */
#include "dbnavigator.h"

#include "errorreporting.h"
#include "feedback.h"
#include "navigatoricons.h"

#include <dataset/table.h>

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace controls {

namespace {

// A dotted frame over the chosen button while the bar has the focus; clicks pass through it.
class FocusMark : public QWidget {
public:
    explicit FocusMark(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Hidden explicitly, so that showing the bar does not show the mark as well.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // On a 24 by 25 button the one-pixel frame runs from 2 to 21 across and from 2 to 22 down,
        // which leaves two pixels free on each side.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
};

constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 25;

// In the order of the Button values, like the names below; too few entries would compile and leave
// null pointers at the end.
const char* const kToolTips[DBNavigator::kButtonCount] = {
    "First record",  "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data",
};

const char* const kButtonNames[DBNavigator::kButtonCount] = {
    "nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh",
};

}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(kButtonNames[i]));
        button->setGeometry(kButtonWidth * i, 0, kButtonWidth, kButtonHeight);
        button->setToolTip(QLatin1String(kToolTips[i]));
        button->setAccessibleName(QLatin1String(kToolTips[i]));
        button->setIcon(navigatorIcon(i));
        // A mouse click therefore leaves the focus where it was, and a grid being edited does not
        // see its focus leave.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this,
                [this, i] { reportingErrors([&] { click(static_cast<Button>(i)); }); });
        m_buttons[static_cast<std::size_t>(i)] = button;
    }
    m_focusMark = new FocusMark(this);
    resize(kButtonWidth * kButtonCount, kButtonHeight);
    // Runs last because it needs every entry of m_buttons to be set.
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
        // Delete is the one action that asks first; declining leaves the table untouched.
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
    const bool insertable = open && table->canInsert();
    const bool deletable = open && table->canDelete();
    const bool editing = open && table->isEditing();
    const bool empty = open && table->isEmpty();
    const bool canGoBack = open && !empty && !table->isFirst();
    const bool canGoOn = open && !empty && !table->isLast();
    // Listed in button order. On the first of several records the first two are off and the next
    // two on; during an edit, Edit is off while Post and Cancel are on. Insert does not depend on
    // the table having records, so an empty one can be filled. Without a table all are off.
    const bool enabled[kButtonCount] = {
        canGoBack,
        canGoBack,
        canGoOn,
        canGoOn,
        insertable,
        deletable && !empty,
        modifiable && !editing,
        modifiable && editing,
        modifiable && editing,
        modifiable,
    };
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[static_cast<std::size_t>(i)]->setEnabled(enabled[i]);
    }
}

void DBNavigator::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        chooseNext(-1);
        break;
    case Qt::Key_Right:
        chooseNext(1);
        break;
    case Qt::Key_Space:
        // click() does not look at the enabled state, so the key must; a disabled button sends no
        // click by itself.
        if (m_buttons[m_chosen]->isEnabled()) {
            reportingErrors([&] { click(m_chosen); });
        }
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void DBNavigator::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The chosen button may have been disabled in the meantime. The search goes only to the right,
    // and the choice stays if nothing there is enabled.
    if (!m_buttons[m_chosen]->isEnabled()) {
        chooseNext(1);
    }
    // Needed even if chooseNext() ran, as it places the mark only when it finds a button.
    placeFocusMark();
}

void DBNavigator::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // hasFocus() is false by now, which hides the mark.
    placeFocusMark();
}

void DBNavigator::choose(Button which)
{
    m_chosen = which;
    placeFocusMark();
}

// The nearest enabled button in the direction of `step`; the choice stays when there is none.
void DBNavigator::chooseNext(int step)
{
    // From button 1 with 2 and 3 disabled, a step of 1 lands on 4. The search stops at the ends
    // and does not wrap.
    for (int i = m_chosen + step; i >= 0 && i < kButtonCount; i += step) {
        if (m_buttons[static_cast<std::size_t>(i)]->isEnabled()) {
            choose(static_cast<Button>(i));
            return;
        }
    }
}

void DBNavigator::placeFocusMark()
{
    // Mark and buttons are children of the same bar, so the geometry can be taken over unchanged.
    m_focusMark->setGeometry(m_buttons[m_chosen]->geometry());
    m_focusMark->setVisible(hasFocus());
    m_focusMark->raise();
}

}  // namespace controls
