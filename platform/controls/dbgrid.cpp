/*
 * Draws no data of its own making: it shows the window of records that the table keeps in memory
 * and turns scrolling into table moves. The table answers through the link notifications, which
 * hide or re-place the cell editor, move the thumb, repaint and tell the accessibility side.
 * Columns come from definitions or, without them, from the open table's fields, and are bound
 * again whenever the table opens or closes. The header widget holds the column widths, order and
 * sideways offset, and cell positions are computed from it.
 */
#include "dbgrid.h"

#include "celleditor.h"
#include "dbgridaccessible.h"
#include "errorreporting.h"
#include "gridindicator.h"

#include <dataset/datasource.h>
#include <dataset/table.h>

#include <QAccessible>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>
#include <exception>

namespace controls {

namespace {

constexpr int kRowPadding = 4;
constexpr int kHorizontalStep = 20;

}  // namespace

DBGrid::DBGrid(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_header(new QHeaderView(Qt::Horizontal, this)),
      m_titles(new QStandardItemModel(this)),
      m_editor(new CellEditor(
          viewport(),
          [this](QKeyEvent* event) {
              // Stays true when handleKey() throws, so a key that failed in the grid is not typed
              // into the editor as well.
              bool handled = true;
              reportingErrors([&] { handled = handleKey(event); });
              return handled;
          },
          [this](QFocusEvent* event) { reportingErrors([&] { focusLeaving(event); }); }))
{
    // A static initializer runs once, so the factory is installed with the first grid and not
    // again for later ones.
    static const bool accessible = (QAccessible::installFactory(DBGridAccessible::factory), true);
    (void)accessible;
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_header->setModel(m_titles);
    m_header->setSectionsMovable(true);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->setHighlightSections(false);
    m_header->setFocusPolicy(Qt::NoFocus);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateHorizontalScrollBar();
        redraw();
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { redraw(); });

    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, kScrollRange);
    bar->setPageStep(kScrollRange / 10);
    // With tracking on, a drag would raise SliderMove besides sliderMoved, and each step would
    // seek twice.
    bar->setTracking(false);
    connect(bar, &QScrollBar::actionTriggered, this, &DBGrid::onScrollAction);
    // While the thumb is dragged the records follow it: each step is one seek, along the keys
    // the track spanned when the thumb was pressed.
    connect(bar, &QScrollBar::sliderPressed, this, [this] {
        if (dataset::Table* open = table()) {
            reportingErrors([&] { m_dragSpan = open->keySpan(); });
        }
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this] { m_dragSpan.reset(); });
    connect(bar, &QScrollBar::sliderMoved, this, [this](int position) {
        dataset::Table* open = table();
        // If the key span could not be read at the press, m_dragSpan is empty and the drag steps
        // do nothing.
        if (open != nullptr && m_dragSpan) {
            reportingErrors([&] { open->moveToFraction(static_cast<double>(position) / kScrollRange, *m_dragSpan); });
        }
    });
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
    bindColumns();
}

// The editor goes first: its focus handler calls back into the grid.
DBGrid::~DBGrid()
{
    delete m_editor;
}

void DBGrid::setDataSource(dataset::DataSource* source)
{
    m_binding.setSource(source);
}

void DBGrid::setColumns(const QStringList& definitions)
{
    // Parsed into a local list first, so a definition that throws leaves the present columns as
    // they were.
    std::vector<GridColumn> parsed;
    for (const QString& definition : definitions) {
        parsed.push_back(GridColumn::parse(definition));
    }
    m_columnDefinitions = definitions;
    m_columns = std::move(parsed);
    bindColumns();
}

// Finds each column's field in the open table; without definitions every field gets a column.
void DBGrid::bindColumns()
{
    // The editor may hold a field of the table that is being left, so it is closed before the
    // fields change.
    hideEditor();
    const dataset::Table* open = table();
    if (m_columnDefinitions.isEmpty()) {
        m_columns.clear();
        for (int i = 0; open != nullptr && i < open->fieldCount(); ++i) {
            m_columns.push_back(GridColumn::forField(*open->field(i)));
        }
    }
    for (GridColumn& column : m_columns) {
        // A column whose field is not found stays in place with a null field, and its cells read
        // as empty.
        column.field = open != nullptr ? open->findField(column.fieldName) : nullptr;
    }
    // With column 4 current and three columns left, this gives 2. With no columns the inner max
    // keeps the upper bound at 0, as std::clamp needs a bound not below the lower one.
    m_currentColumn = std::clamp(m_currentColumn, 0, std::max(0, columnCount() - 1));
    rebuildTitles();
}

void DBGrid::rebuildTitles()
{
    m_titles->clear();
    // clear() also drops the columns, and the header needs its sections back before they can be
    // resized.
    m_titles->setColumnCount(columnCount());
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < columnCount(); ++i) {
        auto* title = new QStandardItem(column(i).titleText());
        title->setTextAlignment(column(i).titleAlignmentOrDefault() | Qt::AlignVCenter);
        m_titles->setHorizontalHeaderItem(i, title);
        m_header->resizeSection(i, column(i).widthFor(metrics));
    }
    updateGeometries();
}

int DBGrid::currentRow() const
{
    const dataset::Table* open = table();
    return open != nullptr ? open->activeRow() : -1;
}

int DBGrid::rowCount() const
{
    const dataset::Table* open = table();
    return open != nullptr ? open->windowCount() : 0;
}

int DBGrid::rowHeight() const
{
    return fontMetrics().height() + kRowPadding;
}

QRect DBGrid::cellRect(int row, int column) const
{
    // In viewport coordinates; the section position already includes the sideways scroll. With
    // rows 20 pixels high, row 2 starts at 40.
    return QRect(kIndicatorWidth + m_header->sectionViewportPosition(column), row * rowHeight(),
                 m_header->sectionSize(column), rowHeight());
}

void DBGrid::updateGeometries()
{
    const int titleHeight = std::max(m_header->sizeHint().height(), rowHeight());
    // The margin comes first because it moves and shrinks the viewport, whose geometry is read
    // next. The header then fills the strip above it, shifted by the indicator width so that
    // titles line up with cells.
    setViewportMargins(0, titleHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left() + kIndicatorWidth, area.top() - titleHeight, area.width() - kIndicatorWidth,
                          titleHeight);
    updateRowCount();
    updateHorizontalScrollBar();
    placeEditor();
}

// Shows as many records as fit whole; the table keeps that many in memory.
void DBGrid::updateRowCount()
{
    // A viewport of 205 pixels with rows of 20 gives 10; the part row is not counted. Even a tiny
    // grid keeps one row.
    const int rows = std::max(1, viewport()->height() / rowHeight());
    if (rows == m_visibleRows) {
        return;
    }
    m_visibleRows = rows;
    if (m_binding.source() != nullptr) {
        m_binding.source()->bufferCountChanged();
    }
}

void DBGrid::updateHorizontalScrollBar()
{
    const int available = viewport()->width() - kIndicatorWidth;
    QScrollBar* bar = horizontalScrollBar();
    // Columns 700 pixels wide in 500 available give a range of 0 to 200; columns that fit give 0
    // to 0.
    bar->setRange(0, std::max(0, m_header->length() - available));
    bar->setPageStep(std::max(1, available));
    // Set here directly, as a new range that leaves the value alone causes no scrollContentsBy()
    // call.
    m_header->setOffset(bar->value());
}

// Scrolls sideways so that the current column is in view, its left edge first.
void DBGrid::showCurrentColumn()
{
    const int left = m_header->sectionViewportPosition(m_currentColumn);
    const int right = left + m_header->sectionSize(m_currentColumn);
    const int available = viewport()->width() - kIndicatorWidth;
    QScrollBar* bar = horizontalScrollBar();
    if (left < 0) {
        bar->setValue(bar->value() + left);
    } else if (right > available) {
        // With 500 available, a column from 450 to 650 scrolls by 150. One from 100 to 700 is too
        // wide to fit, so it scrolls by 100, not 200, and its left edge stays in view.
        bar->setValue(bar->value() + std::min(right - available, left));
    }
}

// Called among the table's notifications: a position that cannot be read now (the server away)
// leaves the thumb where it was, and the controls after the grid are still told of the change.
void DBGrid::syncVerticalScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    dataset::Table* open = table();
    // The user holds the thumb; moving it now would pull it from under the mouse.
    if (bar->isSliderDown()) {
        return;
    }
    try {
        const double position = open != nullptr ? open->approximatePosition() : 0.0;
        // setValue() raises no action, so following the record does not move the records again.
        bar->setValue(static_cast<int>(std::lround(position * kScrollRange)));
    } catch (const std::exception&) {
        // the thumb stays
    }
}

// The scroll bar moves records, not pixels; afterwards its thumb shows where the record lies.
void DBGrid::onScrollAction(int action)
{
    dataset::Table* open = table();
    if (open == nullptr) {
        return;
    }
    const QScrollBar* bar = verticalScrollBar();
    reportingErrors([&] {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            open->next();
            break;
        case QAbstractSlider::SliderSingleStepSub:
            open->prior();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            open->moveBy(m_visibleRows);
            break;
        case QAbstractSlider::SliderPageStepSub:
            open->moveBy(-m_visibleRows);
            break;
        case QAbstractSlider::SliderToMinimum:
            open->first();
            break;
        case QAbstractSlider::SliderToMaximum:
            open->last();
            break;
        case QAbstractSlider::SliderMove:
            // Qt raises the action before it updates value(), so only sliderPosition() has the new
            // place here.
            open->moveToFraction(static_cast<double>(bar->sliderPosition()) / kScrollRange);
            break;
        default:
            break;
        }
    });
    // Qt applies the slider position after this handler, so setting the true position now replaces
    // the step it had worked out.
    syncVerticalScrollBar();
}

void DBGrid::scrollContentsBy(int dx, int)
{
    // Vertical changes are ignored: the rows are redrawn when the table reports its move.
    if (dx != 0) {
        m_header->setOffset(horizontalScrollBar()->value());
        placeEditor();
        viewport()->update();
    }
}

void DBGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

void DBGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // Row height, title height and default column widths all depend on the font.
    if (event->type() == QEvent::FontChange) {
        rebuildTitles();
    }
}

void DBGrid::redraw()
{
    placeEditor();
    viewport()->update();
}

void DBGrid::activeChanged()
{
    recordsChanged();
    bindColumns();
    syncVerticalScrollBar();
    redraw();
}

void DBGrid::dataSetChanged()
{
    hideEditor();
    syncVerticalScrollBar();
    redraw();
    recordsChanged();
    DBGridAccessible::announceCurrentCell(this);
}

void DBGrid::dataSetScrolled(int distance)
{
    // At distance 0 the rows have not shifted in the window, so an open editor may stay.
    if (distance != 0) {
        hideEditor();
    }
    syncVerticalScrollBar();
    redraw();
    recordsChanged();
    DBGridAccessible::announceCurrentCell(this);
}

void DBGrid::recordChanged(dataset::Field*)
{
    viewport()->update();
    recordsChanged();
}

void DBGrid::editingChanged()
{
    const dataset::Table* open = table();
    // Once the record is saved or cancelled there is nothing left for the cell editor to write to.
    if (open == nullptr || !open->isEditing()) {
        hideEditor();
    }
    viewport()->update();
    recordsChanged();
}

void DBGrid::recordsChanged()
{
    // Counted before the accessibility side is told, so whatever reads the count during that call
    // sees the new one.
    ++m_changes;
    DBGridAccessible::recordsChanged(this);
}

bool DBGrid::hasFocusWithin() const
{
    // While a cell is edited the focus is in the child editor, and hasFocus() of the grid itself
    // is false.
    return hasFocus() || m_editor->hasFocus();
}

QString DBGrid::cellText(int row, int index) const
{
    const dataset::Table* open = table();
    const dataset::Field* field = column(index).field;
    // The row is relative to the window, not the table; the -1 that currentRow() gives without a
    // table also ends here.
    if (open == nullptr || field == nullptr || row < 0 || row >= open->windowCount()) {
        return {};
    }
    // The value is read by row, because the field's own text would be that of the current record
    // only.
    return field->displayTextOf(open->valueAt(row, field->index()));
}

}  // namespace controls
