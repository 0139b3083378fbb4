#include "countwindow.h"

#include "closebutton.h"
#include "countconflictdialog.h"
#include "differencesreport.h"
#include "reportpreview.h"

#include <controls/errorreporting.h>
#include <controls/feedback.h>
#include <countedfile.h>
#include <dataset/errors.h>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The products counted exactly for the status line; beyond, "более".
constexpr int kTotalCounted = 10000;

// The keys the quantity box hands to the list: those that move a grid's current record and mean
// nothing in a one-line box, and Home and End with Ctrl.
bool movesTheList(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        return key.modifiers().testFlag(Qt::ControlModifier);
    default:
        return false;
    }
}

}  // namespace

CountWindow::CountWindow(dataset::Table& goods, const stock::GoodsFields& goodsFields, const engine::StockCount& count,
                         QWidget* parent)
    : QDialog(parent),
      m_goods(goods),
      m_goodsFields(goodsFields),
      m_count(count),
      m_fields(stock::defineGoodsTable(m_table))
{
    setObjectName(QStringLiteral("CountWindow"));
    setWindowTitle(QString::fromStdString(count.title));
    // A window of its own inherits no font: it takes the main window's, as its dialogs look.
    setFont(parent->font());
    m_table.setOnCalcFields(stock::calculateTotal);
    m_table.setIndexFieldNames(goods.indexFieldNames());
    m_list = new CountList(
        m_table, m_fields, [this](const std::vector<std::int64_t>& numbers) { return countedOf(numbers); }, this);
    m_countedBox = new QLineEdit(this);
    m_countedBox->setObjectName(QStringLiteral("CountedText"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("CountStatus"));
    auto* typing = new QHBoxLayout;
    typing->addWidget(new QLabel(QStringLiteral("Фактически, кг:")));
    typing->addWidget(m_countedBox);
    typing->addWidget(m_status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(typing);
    layout->addWidget(makeButtons());
    resize(520, 360);
    m_countedBox->installEventFilter(this);
    connect(m_list, &CountList::productChanged, this, &CountWindow::showCurrent);
    connect(m_countedBox, &QLineEdit::returnPressed, this, [this] { storeTyped(); });
    openAsShown(goods);
    countProducts();
    // Other clerks' saves show, their counted quantities too, as in the main window.
    m_liveRefresh = std::make_unique<controls::LiveRefresh>(m_list->source(), this);
}

// The list goes first, while the table it reads is whole: a table being destroyed still tells its
// sources, and the list would read the count again for it.
CountWindow::~CountWindow()
{
    m_liveRefresh.reset();
    delete m_list;
}

// The goods in the ordering and range `goods` shows them, and how many they are.
void CountWindow::openAsShown(const dataset::Table& goods)
{
    const controls::WaitCursor hourglass;
    m_table.open();
    if (const auto& range = goods.ordering().range()) {
        const dataset::Field& key = goods.ordering().keyField();
        m_table.setRange({key.fromStored(range->low)}, {key.fromStored(range->high)});
    }
    const auto place = m_table.windowPlace(kTotalCounted);
    m_total = place ? QString::number(place->count) : QStringLiteral("более %1").arg(kTotalCounted);
}

std::map<std::int64_t, double> CountWindow::countedOf(const std::vector<std::int64_t>& numbers)
{
    std::map<std::int64_t, double> counted;
    for (const engine::CountedLine& line : m_table.countedOf(m_count.id, numbers)) {
        counted[line.record] = line.counted;
    }
    return counted;
}

QWidget* CountWindow::makeButtons()
{
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    connect(addPlainButton(QStringLiteral("Загрузить из файла…"), row), &QPushButton::clicked, this,
            &CountWindow::askFile);
    connect(addPlainButton(QStringLiteral("Ведомость расхождений…"), row), &QPushButton::clicked, this,
            &CountWindow::previewDifferences);
    row->addStretch();
    connect(addPlainButton(QStringLiteral("Провести"), row), &QPushButton::clicked, this, [this] { apply(); });
    connect(addPlainButton(QStringLiteral("Закрыть"), row), &QPushButton::clicked, this, &QDialog::reject);
    return buttons;
}

// The current product's counted quantity in the box, selected, so that typing replaces it.
void CountWindow::showCurrent()
{
    const auto counted = m_list->currentCounted();
    m_countedBox->setText(counted ? m_fields.kol->editTextOf(*counted) : QString());
    m_countedBox->selectAll();
}

// The count's products are counted by the storage at the start, after a file and whenever the
// window is made active (other clerks count too), and followed here as the clerk types: a count
// of the count's lines on every Enter would read them all.
void CountWindow::countProducts()
{
    m_counted = m_table.countedProducts(m_count.id);
    showStatus();
}

void CountWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_table.isActive()) {
        controls::reportingErrors([&] { countProducts(); });
    }
}

void CountWindow::showStatus()
{
    m_status->setText(QStringLiteral("Посчитано %1 из %2").arg(m_counted).arg(m_total));
}

void CountWindow::storeTyped()
{
    controls::reportingErrors([&] {
        if (!m_table.isActive() || m_table.isEmpty()) {
            return;
        }
        const QVariant counted = m_fields.kol->valueOfText(m_countedBox->text().trimmed());
        const bool wasCounted = m_list->currentCounted().has_value();
        if (counted.isNull()) {
            m_table.clearCounted(m_count.id, m_table.numberAt(m_table.activeRow()).value());
        } else if (counted.toDouble() < 0) {
            throw dataset::ConvertError(QStringLiteral("Фактическое количество не может быть меньше нуля"));
        } else {
            m_table.countCurrent(m_count.id, counted.toDouble());
        }
        m_counted += int(!counted.isNull()) - int(wasCounted);
        showStatus();
        if (m_table.isLast()) {
            m_list->reload();
        } else {
            m_table.next();
        }
    });
}

void CountWindow::askFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить из файла"), QString(),
                                     QStringLiteral("Файлы пересчёта (*.csv *.xlsx *.ods);;Все файлы (*)"));
    if (!path.isEmpty()) {
        loadFile(path);
    }
}

void CountWindow::loadFile(const QString& path)
{
    controls::reportingErrors([&] {
        const controls::WaitCursor hourglass;
        const std::vector<CountedQuantity> quantities =
            readCountedQuantities(path.toStdString(), m_table.storedTable(), {}, dataset::RegionalSettings::system());
        for (const CountedQuantity& quantity : quantities) {
            m_table.countRecord(m_count.id, quantity.number, quantity.counted);
        }
        m_list->reload();
        countProducts();
    });
}

bool CountWindow::apply()
{
    for (;;) {
        try {
            m_goods.applyCount(m_count.id, m_goodsFields.kol, m_goodsFields.name);
            m_table.refresh();
            emit applied();
            hide();
            return true;
        } catch (const engine::CountConflict& conflict) {
            controls::reportError(conflict);
            if (!settleConflict(conflict)) {
                return false;
            }
        } catch (const std::exception& error) {
            controls::reportError(error);
            return false;
        }
    }
}

// The products the refusal names, to re-count (the list moves to the one chosen, and the count
// waits for the clerk) or to keep; true once each named one is kept, to apply again.
bool CountWindow::settleConflict(const engine::CountConflict& conflict)
{
    CountConflictDialog dialog(
        conflict.first(),
        [this](std::int64_t record) {
            return controls::reportingErrors([&] { m_table.keepCounted(m_count.id, record); });
        },
        this);
    if (dialog.exec() == QDialog::Accepted) {
        return true;
    }
    if (const auto recount = dialog.recount()) {
        controls::reportingErrors([&] { m_table.goToRecord(*recount); });
        m_countedBox->setFocus();
    }
    return false;
}

void CountWindow::previewDifferences()
{
    controls::reportingErrors([&] {
        ReportPreview preview(differencesReport(m_table, m_fields, m_count),
                              QStringLiteral("Ведомость расхождений.pdf"), this);
        preview.exec();
    });
}

// Moving keys typed in the quantity box move the list instead; the box then shows the product
// the list moved to.
bool CountWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_countedBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (movesTheList(*key)) {
            controls::reportingErrors([&] { m_list->moveByKey(key->key()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
