#include "unit1.h"

#include "aboutdialog.h"
#include "besidewindow.h"
#include "countchoice.h"
#include "countwindow.h"
#include "deliveryfile.h"
#include "differencesreport.h"
#include "editcommands.h"
#include "finddialog.h"
#include "handbookwindow.h"
#include "historydialog.h"
#include "movementdialog.h"

#include "ui_unit1.h"

#include <controls/databinding.h>
#include <controls/dbgrid.h>
#include <controls/designfont.h>
#include <controls/errorreporting.h>
#include <controls/feedback.h>
#include <controls/menukeys.h>
#include <controls/messagedialog.h>
#include <dataset/errors.h>
#include <dataset/numberformat.h>
#include <report/countsheet.h>
#include <report/goodslist.h>

#include <QCloseEvent>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

// How often a close kept during a wait is tried again.
constexpr std::chrono::milliseconds kCloseRetry{100};

// A price bound typed by the user, as a currency value; throws ConvertError for any other text.
double toCurrency(const QString& text)
{
    const auto tenThousandths = dataset::parseCurrency(text, dataset::RegionalSettings::system());
    if (!tenThousandths) {
        throw dataset::ConvertError(QStringLiteral("'%1' is not a valid currency value").arg(text));
    }
    return static_cast<double>(*tenThousandths) / 10000.0;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      Table1Fields(stock::defineGoodsTable(Table1)),
      ui(std::make_unique<Ui::TForm1>())
{
    // The window's icon lives in this static library's resources, which the linker would drop
    // unless something refers to them.
    Q_INIT_RESOURCE(icons);
    ui->setupUi(this);
    controls::fitDesignedFont(this);
    controls::enableMenuKeys(ui->MainMenu1);
    // The definition keeps the window's place on the screen beside its size.
    move(property("left").toInt(), property("top").toInt());
    Table1.setOnCalcFields([this](dataset::Table& DataSet) { Table1CalcFields(DataSet); });
    controls::bindDataSources(this, {{QStringLiteral("DataSource1"), &DataSource1}});
    try {
        // The definition marks Table1 active: it opens as soon as the window is built, the
        // engine starting meanwhile under the hourglass.
        const controls::WaitCursor hourglass;
        Table1.open();
    } catch (...) {
        releaseControls();
        throw;
    }
    FormCreate();
    showRightInForce();
    m_liveRefresh = std::make_unique<controls::LiveRefresh>(&DataSource1, this);
    m_editCommands =
        std::make_unique<EditCommands>(DataSource1, ui->N6, ui->N7, std::vector<QAction*>{ui->N11, ui->N12}, ui->N14);
    Form1 = this;
}

TForm1::~TForm1()
{
    Form1 = nullptr;
    m_liveRefresh.reset();
    m_editCommands.reset();
    delete m_history;
    delete m_handbook;
    delete m_find;
    delete m_count;
    releaseControls();
}

// The data-aware controls go first: they are attached to DataSource1, a member that dies
// before the window's children would. Closing the table afterwards discards a pending edit.
void TForm1::releaseControls()
{
    delete centralWidget();
}

// The caption tells the clerk what the window may do: the right granted on a server's table, or
// that a table file may only be read.
void TForm1::showRightInForce()
{
    if (const std::optional<engine::Right> right = Table1.grantedRight()) {
        setWindowTitle(windowTitle()
                       + QStringLiteral(" (право: %1)").arg(QString::fromUtf8(engine::rightName(*right))));
    } else if (!Table1.canModify()) {
        setWindowTitle(windowTitle() + QStringLiteral(" (только чтение)"));
    }
}

void TForm1::FormCreate()
{
    Table1.open();
}

void TForm1::Table1CalcFields(dataset::Table& DataSet)
{
    stock::calculateTotal(DataSet);
}

// Each command hands an error it does not handle itself to the error report.

void TForm1::Button1Click()
{
    controls::reportingErrors([&] {
        Table1.setIndexFieldNames(QStringLiteral("Number"));
        Table1.findNearest({ui->Edit1->text()});
    });
}

void TForm1::Button2Click()
{
    controls::reportingErrors([&] {
        Table1.setIndexFieldNames(QStringLiteral("Name"));
        Table1.findNearest({ui->Edit2->text()});
    });
}

void TForm1::Button3Click()
{
    controls::reportingErrors([&] {
        try {
            showRange();
        } catch (const dataset::ConvertError&) {
            controls::showMessage(QStringLiteral("Заполните поля!"));
        }
    });
}

void TForm1::showRange()
{
    if (ui->RadioButton1->isChecked()) {
        Table1.setIndexFieldNames(QStringLiteral("Name"));
        Table1.setRange({ui->Edit3->text()}, {ui->Edit4->text()});
    } else if (ui->RadioButton2->isChecked()) {
        Table1.setIndexFieldNames(QStringLiteral("Cena"));
        const double start = toCurrency(ui->Edit3->text());
        const double end = toCurrency(ui->Edit4->text());
        Table1.setRange({start}, {end});
    }
}

void TForm1::Button4Click()
{
    controls::reportingErrors([&] { Table1.cancelRange(); });
}

void TForm1::N2Click()
{
    sortBy(SortChoice::ByName, QStringLiteral("Name"));
}

void TForm1::N3Click()
{
    sortBy(SortChoice::ByPrice, QStringLiteral("Cena"));
}

// Undoes the window's own last save: also Ctrl+Z wherever no edit box has the focus (an edit
// box takes the keys for its own undo).
void TForm1::N6Click()
{
    controls::reportingErrors([&] { Table1.undoLastSave(); });
}

void TForm1::N7Click()
{
    if (m_history == nullptr) {
        QMap<QString, QString> titles;
        for (int column = 0; column < ui->DBGrid1->columnCount(); ++column) {
            titles.insert(ui->DBGrid1->column(column).fieldName, ui->DBGrid1->column(column).title);
        }
        m_history = new HistoryDialog(DataSource1, titles, this);
    }
    controls::reportingErrors([&] { m_history->reload(); });
    m_history->showBeside(this);
}

void TForm1::N9Click()
{
    if (m_handbook == nullptr) {
        m_handbook = new HandbookWindow(this);
    }
    m_handbook->show();
    m_handbook->raise();
    m_handbook->activateWindow();
}

void TForm1::N10Click()
{
    AboutDialog about(Table1, this);
    about.exec();
}

// "Приход…" (Ctrl+Plus) and "Расход…" (Ctrl+Minus) on the current product.
void TForm1::N11Click()
{
    bookMovement(false);
}

void TForm1::N12Click()
{
    bookMovement(true);
}

// A pending edit is saved first, so that the dialog asks about the product as stored; an issue of
// more than the window shows in stock is asked about before anything is written.
void TForm1::bookMovement(bool issue)
{
    controls::reportingErrors([&] {
        Table1.checkBrowseMode();
        if (Table1.isEmpty()) {
            return;
        }
        MovementDialog dialog(issue ? MovementDialog::Kind::Issue : MovementDialog::Kind::Receipt, *Table1Fields.kol,
                              Table1Fields.name->displayText(), this);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        const double held = Table1Fields.kol->value().toDouble();
        if (issue && dialog.amount() > held && !confirmIssueBeyondStock(this, Table1Fields.kol->displayText())) {
            return;
        }
        Table1.moveQuantity(Table1Fields.kol, issue ? -dialog.amount() : dialog.amount(), dialog.comment());
    });
}

// "Приход из файла…": a delivery booked as one change of the window's.
void TForm1::N14Click()
{
    controls::reportingErrors([&] { receiveDeliveryFile(Table1, this); });
}

// "Найти…" beside the window, its text kept from the last time and its list read afresh.
void TForm1::N13Click()
{
    if (m_find == nullptr) {
        m_find = new FindDialog(Table1, Table1Fields.name, Table1Fields.number, this);
        m_find->move(geometry().topRight() + QPoint(8, 0));
    }
    controls::reportingErrors([&] { m_find->reload(); });
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
    m_find->text()->setFocus();
    m_find->text()->selectAll();
}

void TForm1::PrintList1Click()
{
    previewReport(QStringLiteral("Список товаров.pdf"), [this] {
        return std::make_unique<report::GoodsList>(report::GoodsSelection::shownBy(Table1, Table1Fields),
                                                   QDateTime::currentDateTime());
    });
}

void TForm1::CountSheet1Click()
{
    previewReport(QStringLiteral("Инвентаризационная опись.pdf"), [this] {
        return std::make_unique<report::CountSheet>(report::GoodsSelection::shownBy(Table1, Table1Fields),
                                                    QDateTime::currentDateTime());
    });
}

// "Пересчёт…": a count of the goods as the grid shows them, in a window beside this one; an open
// count may be resumed.
void TForm1::Count1Click()
{
    controls::reportingErrors([&] {
        Table1.checkBrowseMode();
        const std::optional<engine::StockCount> count = chooseCount();
        if (!count) {
            return;
        }
        delete m_count;
        m_count = nullptr;
        m_count = new CountWindow(Table1, Table1Fields, *count, this);
        placeWindowBeside(m_count, this);
        m_count->show();
        m_count->raise();
        m_count->activateWindow();
        m_count->countedBox()->setFocus();
    });
}

// The count to resume, chosen among the open ones, or a new one; none when the clerk cancels.
std::optional<engine::StockCount> TForm1::chooseCount()
{
    std::vector<CountChoice::OpenCount> open;
    for (const engine::StockCount& count : Table1.openCounts()) {
        open.push_back({count, Table1.countedProducts(count.id)});
    }
    std::optional<std::int64_t> resumed;
    if (!open.empty()) {
        CountChoice choice(open, this);
        if (choice.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        resumed = choice.chosen();
    }
    for (const CountChoice::OpenCount& count : open) {
        if (resumed == count.count.id) {
            return count.count;
        }
    }
    return Table1.startCount(QStringLiteral("Пересчёт %1").arg(report::printedAt(QDateTime::currentDateTime())));
}

// "Ведомость расхождений…" of the count last opened here, else of the newest open count.
void TForm1::Differences1Click()
{
    controls::reportingErrors([&] {
        std::optional<engine::StockCount> count;
        if (m_count != nullptr) {
            count = m_count->count();
        } else if (const auto open = Table1.openCounts(); !open.empty()) {
            count = open.back();
        }
        if (!count) {
            controls::showMessage(QStringLiteral("Пересчётов нет"));
            return;
        }
        previewReport(QStringLiteral("Ведомость расхождений.pdf"), differencesReport(Table1, Table1Fields, *count));
    });
}

// A report of the goods as the grid shows them, in its ordering and range; a record being
// edited is settled first, as any move would.
void TForm1::previewReport(const QString& fileName, const ReportMaker& maker)
{
    controls::reportingErrors([&] {
        Table1.checkBrowseMode();
        ReportPreview preview(maker, fileName, this);
        preview.exec();
    });
}

void TForm1::sortBy(SortChoice choice, const QString& fieldList)
{
    // Clicking a checkable item toggles its own mark; only a finished sort command moves the marks.
    showSortChoice();
    controls::reportingErrors([&] {
        Table1.setIndexFieldNames(fieldList);
        m_sortChoice = choice;
    });
    showSortChoice();
}

void TForm1::showSortChoice()
{
    ui->N2->setChecked(m_sortChoice == SortChoice::ByName);
    ui->N3->setChecked(m_sortChoice == SortChoice::ByPrice);
}

void TForm1::N4Click()
{
    close();
}

// Closing the main window ends the program. Work typed into a record not yet saved is not
// dropped without a question. A close asked for while the table waits (for another program's
// lock, for the server) is kept: the window closes once that operation is over.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (Table1.isBusy()) {
        event->ignore();
        QTimer::singleShot(kCloseRetry, this, [this] { close(); });
        return;
    }
    if (settlePendingEdit()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// Whether the window may close: nothing unsaved, or the clerk chose to save it (and it saved)
// or to drop it. A failed save is shown and keeps the window open with the edit.
bool TForm1::settlePendingEdit()
{
    if (!Table1.hasUnsavedChanges()) {
        return true;
    }
    switch (controls::askYesNoCancel(this, QStringLiteral("Запись изменена. Сохранить изменения?"))) {
    case controls::Answer::Yes:
        try {
            Table1.post();
        } catch (const std::exception& error) {
            controls::reportError(error);
            return false;
        }
        return true;
    case controls::Answer::No:
        return true;
    case controls::Answer::Cancel:
        break;
    }
    return false;
}
