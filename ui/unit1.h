#pragma once

#include "reportpreview.h"

#include <controls/liverefresh.h>
#include <dataset/datasource.h>
#include <dataset/table.h>
#include <stock/goodstable.h>

#include <QMainWindow>

#include <memory>

class CountWindow;
class EditCommands;
class HandbookWindow;
class FindDialog;
class HistoryDialog;

namespace Ui {
class TForm1;
}

// The program's one window: the goods grid, the current product's edit boxes, the navigator,
// the find, sort and range commands and the menu. Its layout, texts and bindings come from
// unit1.ui; the goods table Table1 opens while the window is built.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    dataset::Table Table1{QStringLiteral("Table1")};
    stock::GoodsFields Table1Fields;
    dataset::DataSource DataSource1{&Table1};

    Ui::TForm1* form() const { return ui.get(); }
    // Shows what other programs save to the table while the window is idle.
    controls::LiveRefresh& liveRefresh() { return *m_liveRefresh; }

public slots:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N6Click();
    void N7Click();
    void N9Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void N13Click();
    void N14Click();
    void PrintList1Click();
    void CountSheet1Click();
    void Count1Click();
    void Differences1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Table1CalcFields(dataset::Table& DataSet);
    void showRange();
    bool settlePendingEdit();
    void releaseControls();
    void showRightInForce();
    enum class SortChoice { None, ByName, ByPrice };
    void sortBy(SortChoice choice, const QString& fieldList);
    void showSortChoice();
    void bookMovement(bool issue);
    void previewReport(const QString& fileName, const ReportMaker& maker);
    std::optional<engine::StockCount> chooseCount();

    SortChoice m_sortChoice = SortChoice::None;

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<controls::LiveRefresh> m_liveRefresh;
    std::unique_ptr<EditCommands> m_editCommands;
    HistoryDialog* m_history = nullptr;    // a child of the window, made at its first use
    HandbookWindow* m_handbook = nullptr;  // the same
    FindDialog* m_find = nullptr;          // the same
    CountWindow* m_count = nullptr;        // the count last opened, made afresh by each "Пересчёт…"
};

// The window's one instance, set while it exists.
extern TForm1* Form1;
