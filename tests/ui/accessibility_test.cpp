// What a screen reader finds in the window: a name on every edit box, button and menu item, and
// the grid as a table of the goods with its column headers and the current record's cell selected.
#include <shownwindow.h>
#include <testsupport.h>

#include <controls/dbgrid.h>
#include <controls/dbgridaccessible.h>
#include <controls/dbnavigator.h>
#include <dataset/regionalsettings.h>
#include <ui/unit1.h>

#include "ui_unit1.h"

#include <QAccessible>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <tuple>

// Opens the main window on a small table of goods and reads it back through Qt's accessibility
// interfaces, comparing names, roles, positions and states with literal values. Qt Test runs
// init() before each test function and cleanup() after it, so the tests share the fixture and form
// members but no data. Two tests call reopenWith() to swap the three goods for a longer table, one
// that scrolls or one too long to be counted. Tests move the dataset, not the grid, and then check
// that the accessible table has followed.
class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    // Declared after the fixture so that it is destroyed first, the same order that cleanup()
    // uses.
    std::unique_ptr<TForm1> m_form;

    // Dereferences the form, so it can be used only while a window is open, between init() and
    // cleanup().
    Ui::TForm1& ui() { return *m_form->form(); }

    static QString nameOf(QObject* object)
    {
        // An object without an accessible interface yields "(none)", so a failed comparison tells
        // it apart from a control whose name is empty.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        return accessible != nullptr ? accessible->text(QAccessible::Name) : QStringLiteral("(none)");
    }

private slots:
    void init()
    {
        std::tie(m_fixture, m_form) = testsupport::showWindow(
            {{"Гвозди", 10, 95}, {"Шурупы", 5, 180.5}, {"Болты", 3, 15}}, dataset::RegionalSettings{});
    }

    // The window again, on a table of `count` goods numbered 1 and up.
    void reopenWith(int count)
    {
        // The old window is closed before its fixture, and both are gone before new ones are made.
        // Assigning straight through std::tie could replace the fixture while the old form still
        // stood on it. Qt Test does not run this slot as a test because it takes a parameter.
        m_form.reset();
        m_fixture.reset();
        std::tie(m_fixture, m_form) = testsupport::showWindow(
            std::vector<testsupport::Product>(static_cast<std::size_t>(count), {"Гвозди", 1, 1}),
            dataset::RegionalSettings{});
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void everyControlHasAName()
    {
        // The expected names are exact, so rewording a caption in the window means changing it
        // here too.
        const std::vector<std::pair<QObject*, QString>> named = {
            {ui().DBEdit1, QStringLiteral("Наименование")},
            {ui().DBEdit2, QStringLiteral("Количество, кг")},
            {ui().DBEdit3, QStringLiteral("Цена, руб")},
            {ui().DBEdit4, QStringLiteral("Итого, руб")},
            {ui().Edit1, QStringLiteral("Найти по артикулу")},
            {ui().Edit2, QStringLiteral("Найти по наименованию")},
            {ui().Edit3, QStringLiteral("Начальное значение -->")},
            {ui().Edit4, QStringLiteral("Конечное значение -->")},
            {ui().Button1, QStringLiteral("Найти по артикулу -->")},
            {ui().Button3, QStringLiteral("Показать")},
            {ui().RadioButton1, QStringLiteral("по наименованиям")},
            {ui().DBGrid1, QStringLiteral("Товары")},
            {ui().DBNavigator1->button(controls::DBNavigator::nbFirst), QStringLiteral("First record")},
            {ui().DBNavigator1->button(controls::DBNavigator::nbRefresh), QStringLiteral("Refresh data")},
        };
        for (const auto& [control, name] : named) {
            QCOMPARE(nameOf(control), name);
        }
        // The ampersand marking a menu mnemonic is not a name, so a text of "&" alone counts as
        // empty. The removal works on a copy, and the object name tells which item failed.
        for (QAction* item : {ui().N2, ui().N3, ui().N4}) {
            QVERIFY2(!item->text().remove(QLatin1Char('&')).isEmpty(), qPrintable(item->objectName()));
        }
    }

    void theGridIsATableOfTheGoodsWithTheColumnTitlesAsHeaders()
    {
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(ui().DBGrid1);
        QVERIFY(grid != nullptr);
        QCOMPARE(grid->role(), QAccessible::Table);
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 5);
        const QStringList titles = {"Артикул", "Наименование", "Количество, кг", "Цена, руб", "Итого, руб"};
        QStringList secondRow;
        // Headers are the grid's first children, so a column number is also its header's child
        // index. Each cell of the second row must point back to that same header object.
        for (int column = 0; column < table->columnCount(); ++column) {
            QCOMPARE(table->columnDescription(column), titles[column]);
            QAccessibleInterface* header = grid->child(column);
            QCOMPARE(header->role(), QAccessible::ColumnHeader);
            QCOMPARE(header->text(QAccessible::Name), titles[column]);
            QCOMPARE(grid->indexOfChild(header), column);
            QAccessibleInterface* cell = table->cellAt(1, column);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QAccessibleTableCellInterface* place = cell->tableCellInterface();
            QCOMPARE(place->rowIndex(), 1);
            QCOMPARE(place->columnIndex(), column);
            QCOMPARE(place->columnHeaderCells(), QList<QAccessibleInterface*>{header});
            secondRow << cell->text(QAccessible::Name);
        }
        // The total is quantity times price, 5 * 180.5 = 902.5, shown in the currency format of
        // the default regional settings.
        QCOMPARE(secondRow, (QStringList{"2", "Шурупы", "5", "$180.50", "$902.50"}));
        QCOMPARE(grid->childCount(), 5 + 15);
        // Cells follow the five headers row by row, so a child's index is 5 + row * 5 + column.
        // Row 2, column 1 gives 5 + 11 = 16, and the lookup must agree in both directions.
        QCOMPARE(grid->indexOfChild(table->cellAt(2, 1)), 5 + 11);
        QCOMPARE(grid->child(5 + 11), table->cellAt(2, 1));
    }

    void theCurrentRecordsCellIsSelected()
    {
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(ui().DBGrid1)->tableInterface();
        QCOMPARE(table->selectedCellCount(), 1);
        QCOMPARE(table->selectedCells().front(), table->cellAt(0, 0));
        QVERIFY(table->cellAt(0, 0)->state().selected);
        // Only the dataset moves here; the selection has to follow to row 1, whose article is "2".
        m_form->Table1.next();
        QCOMPARE(table->selectedRows(), QList<int>{1});
        QCOMPARE(table->selectedCells().front()->text(QAccessible::Name), QStringLiteral("2"));
        QVERIFY(!table->cellAt(0, 0)->state().selected);
    }

    // Twenty goods, nine on screen: the rows are the goods, a cell's row is its record's place,
    // and a cell stays with its record while the grid scrolls, so that no screen reader can
    // speak what it read of it before as the text of another record.
    void scrolledCellsKeepTheirRecordsAndTheirPlaceAmongTheGoods()
    {
        reopenWith(20);
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(ui().DBGrid1)->tableInterface();
        const int onScreen = ui().DBGrid1->rowCount();
        // Without this the table would not scroll and the checks below would prove nothing.
        QVERIFY(onScreen < 20);
        QCOMPARE(table->rowCount(), 20);
        // A row below the screen answers with its record's text, as a plain table view would.
        QAccessibleInterface* below = table->cellAt(15, 0);
        QVERIFY(below->state().invisible);
        QCOMPARE(below->text(QAccessible::Name), QStringLiteral("16"));
        QCOMPARE(table->rowDescription(19), QStringLiteral("20"));
        // Makes the last visible row current without scrolling: with nine rows, a move of 8
        // reaches article 9 in row 8. The next() below then scrolls by one, to article 10 in row
        // 9.
        m_form->Table1.moveBy(onScreen - 1);
        QAccessibleInterface* lastOnScreen = table->selectedCells().front();
        QCOMPARE(lastOnScreen->text(QAccessible::Name), QString::number(onScreen));
        m_form->Table1.next();
        QAccessibleInterface* scrolledIn = table->selectedCells().front();
        QVERIFY(scrolledIn != lastOnScreen);
        QCOMPARE(scrolledIn->text(QAccessible::Name), QString::number(onScreen + 1));
        QCOMPARE(scrolledIn->tableCellInterface()->rowIndex(), onScreen);
        QCOMPARE(table->selectedRows(), QList<int>{onScreen});
        QCOMPARE(lastOnScreen->text(QAccessible::Name), QString::number(onScreen));
        QCOMPARE(lastOnScreen->tableCellInterface()->rowIndex(), onScreen - 1);
        // Asking again for the same record must return the very same object, not an equal copy.
        QCOMPARE(table->cellAt(onScreen - 1, 0), lastOnScreen);
        QVERIFY(!scrolledIn->state().invisible);
        // The first goods are off screen now: their cells are there, invisible, with their
        // records' texts, and still name their column's header.
        QAccessibleInterface* first = table->cellAt(0, 1);
        QVERIFY(first->state().invisible);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Гвозди"));
        QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("1"));
        QCOMPARE(first->tableCellInterface()->columnHeaderCells().front()->text(QAccessible::Name),
                 QStringLiteral("Наименование"));
    }

    // Beyond what is counted on either side, the rows are the ones on screen.
    void aLargeTableShowsItsRowsOnScreen()
    {
        // Twenty more than the counted limit leaves too many records after the first one and, once
        // last() is called, too many before the last one.
        reopenWith(controls::DBGridAccessible::kCountedRecords + 20);
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(ui().DBGrid1)->tableInterface();
        QCOMPARE(table->rowCount(), ui().DBGrid1->rowCount());
        m_form->Table1.last();
        QCOMPARE(table->rowCount(), ui().DBGrid1->rowCount());
        // Row numbers are positions on screen here, not places among all the goods as in the
        // shorter table.
        QCOMPARE(table->selectedRows(), QList<int>{ui().DBGrid1->currentRow()});
        QCOMPARE(table->selectedCells().front()->text(QAccessible::Name),
                 QString::number(controls::DBGridAccessible::kCountedRecords + 20));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
