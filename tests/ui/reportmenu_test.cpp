// The "Отчёты" menu (its place among the menus: window_test): the list (Ctrl+P) and the count
// sheet open a preview that lays out a page only when the clerk turns to it, reading no more rows than
// the pages shown need.
#include "reportpreview.h"
#include "ui_unit1.h"
#include "unit1.h"

#include <shownwindow.h>
#include <testsupport.h>

#include <controls/dbgrid.h>
#include <dataset/regionalsettings.h>
#include <report/goodslist.h>

#include <QAction>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <tuple>

class ReportMenuTest : public QObject {
    Q_OBJECT

private:
    Ui::TForm1& ui() { return *m_form->form(); }

    // Triggers `action` and runs `look` on the preview it opens, which is closed afterwards.
    void inPreview(QAction* action, const std::function<void(ReportPreview&)>& look)
    {
        bool looked = false;
        QTimer::singleShot(0, m_form.get(), [&] {
            auto* preview = m_form->findChild<ReportPreview*>();
            if (preview != nullptr) {
                look(*preview);
                looked = true;
                preview->reject();
            }
        });
        action->trigger();
        QVERIFY2(looked, "no preview opened");
    }

private slots:
    void init()
    {
        std::vector<testsupport::Product> products;
        for (int i = 0; i < 300; ++i) {
            products.push_back({"Гвозди", 1.0 + i, 2.5});
        }
        std::tie(m_fixture, m_form) = testsupport::showWindow(products);
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void theListPrintsOnCtrlP() { QCOMPARE(ui().PrintList1->shortcut(), QKeySequence(QStringLiteral("Ctrl+P"))); }

    // The list is headed as the grid: the same columns under the same titles.
    void theListHasTheGridsColumns()
    {
        QStringList grid;
        for (int column = 0; column < ui().DBGrid1->columnCount(); ++column) {
            grid << ui().DBGrid1->column(column).title;
        }
        QStringList list;
        for (const report::ReportColumn& column : report::goodsColumns()) {
            list << column.title;
        }
        QCOMPARE(list, grid);
    }

    void previewLaysOutPagesAsTheyAreTurned_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("list") << QStringLiteral("PrintList1");
        QTest::newRow("count sheet") << QStringLiteral("CountSheet1");
    }

    void previewLaysOutPagesAsTheyAreTurned()
    {
        QFETCH(QString, report);
        dataset::Table& table = m_form->Table1;
        const std::uint64_t before = table.rowsRead();
        inPreview(m_form->findChild<QAction*>(report), [&](ReportPreview& preview) {
            QCOMPARE(preview.pagesLaidOut(), 1);
            QVERIFY2(table.rowsRead() - before <= 100, "one page reads one batch of rows");
            preview.turn(1);
            QCOMPARE(preview.currentPage(), 1);
            QCOMPARE(preview.pagesLaidOut(), 2);
            preview.turn(100);
            QCOMPARE(preview.currentPage(), preview.pagesLaidOut() - 1);
            const int pages = preview.pagesLaidOut();
            QVERIFY(pages > 5);
            preview.turn(1);
            QCOMPARE(preview.pagesLaidOut(), pages);
            QCOMPARE(table.rowsRead() - before, std::uint64_t(300));
            preview.turn(-100);
            QCOMPARE(preview.currentPage(), 0);
        });
    }

private:
    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<TForm1> m_form;
};

QTEST_MAIN(ReportMenuTest)
#include "reportmenu_test.moc"
