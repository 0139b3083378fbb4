/*
 * Drives the record navigator through the window that GoodsForm builds, by mouse, by keyboard and
 * by calls on the table. Qt Test runs each slot, and feeds a slot one row at a time where a twin
 * ending in _data supplies rows. Each test builds its own form, so no table state carries over to
 * the next. Actions go in through the buttons or the table, and results are read back from the
 * table's state, the current name, the grid and the buttons' enabled flags.
 */
#include "goodsform.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

using controls::DBNavigator;

namespace {

// One character per button, nbFirst to nbRefresh: 1 enabled, 0 disabled.
QString enabledButtons(const DBNavigator& navigator)
{
    // Position counts from the left in enum order: "0011111001" means that First, Prior, Post and
    // Cancel are disabled and the other six enabled.
    QString marks;
    for (int i = 0; i < DBNavigator::kButtonCount; ++i) {
        marks +=
            navigator.button(static_cast<DBNavigator::Button>(i))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return marks;
}

}  // namespace

class DBNavigatorTest : public QObject {
    Q_OBJECT

private slots:
    void buttonsInOrderWithTips()
    {
        GoodsForm form;
        // The loop below reads this array up to kButtonCount, so it must hold one tip per button,
        // in enum order.
        const char* const tips[] = {"First record",  "Prior record", "Next record", "Last record", "Insert record",
                                    "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};
        // GoodsForm moves the bar but never sizes it, so this is the size the control gives
        // itself: ten buttons of 24 pixels make 240.
        QCOMPARE(form.navigator->size(), QSize(240, 25));
        for (int i = 0; i < DBNavigator::kButtonCount; ++i) {
            const QToolButton* button = form.navigator->button(static_cast<DBNavigator::Button>(i));
            QCOMPARE(button->toolTip(), QLatin1String(tips[i]));
            QCOMPARE(button->geometry(), QRect(24 * i, 0, 24, 25));
        }
    }

    void enableRules_data()
    {
        QTest::addColumn<int>("productCount");
        QTest::addColumn<std::function<void(dataset::Table&)>>("action");
        QTest::addColumn<QString>("enabled");
        const auto nothing = [](dataset::Table&) {};
        // The lambdas are wrapped because Qt Test takes a cell's type from the value streamed in,
        // and a bare lambda would not match the std::function column.
        QTest::newRow("closed") << 3 << std::function<void(dataset::Table&)>([](dataset::Table& t) { t.close(); })
                                << "0000000000";
        QTest::newRow("first record") << 3 << std::function<void(dataset::Table&)>(nothing) << "0011111001";
        QTest::newRow("middle record") << 3 << std::function<void(dataset::Table&)>([](dataset::Table& t) { t.next(); })
                                       << "1111111001";
        QTest::newRow("last record") << 3 << std::function<void(dataset::Table&)>([](dataset::Table& t) { t.last(); })
                                     << "1100111001";
        // The table is still on its first record, so Next and Last stay enabled; Edit gives way to
        // Post and Cancel.
        QTest::newRow("editing") << 3 << std::function<void(dataset::Table&)>([](dataset::Table& t) { t.edit(); })
                                 << "0011110111";
        // Edit stays enabled without a record because it starts an insert there, as the next row
        // and emptyTableEditInserts show.
        QTest::newRow("empty table") << 0 << std::function<void(dataset::Table&)>(nothing) << "0000101001";
        QTest::newRow("inserting into empty table")
            << 0 << std::function<void(dataset::Table&)>([](dataset::Table& t) { t.edit(); }) << "0000100111";
    }

    void enableRules()
    {
        QFETCH(int, productCount);
        QFETCH(std::function<void(dataset::Table&)>, action);
        QFETCH(QString, enabled);
        const auto all = GoodsForm::sampleProducts();
        GoodsForm form({all.begin(), all.begin() + productCount});
        // No events are processed between this call and the check, so the buttons have to follow
        // the table's change at once.
        action(form.table);
        QCOMPARE(enabledButtons(*form.navigator), enabled);
    }

    void buttonsMoveAndChangeRecords()
    {
        GoodsForm form;
        QTest::mouseClick(form.navigator->button(DBNavigator::nbLast), Qt::LeftButton);
        QCOMPARE(form.currentName(), QStringLiteral("Сливы"));
        QTest::mouseClick(form.navigator->button(DBNavigator::nbPrior), Qt::LeftButton);
        QCOMPARE(form.currentName(), QStringLiteral("Груши"));
        QTest::mouseClick(form.navigator->button(DBNavigator::nbInsert), Qt::LeftButton);
        QCOMPARE(form.table.state(), dataset::State::Insert);
        // The new row opens at the current record and pushes Груши one row down; column 1 is Name,
        // after Number.
        QCOMPARE(form.grid->cellText(form.table.activeRow() + 1, 1), QStringLiteral("Груши"));
        QTest::mouseClick(form.navigator->button(DBNavigator::nbCancel), Qt::LeftButton);
        QCOMPARE(form.currentName(), QStringLiteral("Груши"));
        QCOMPARE(form.table.state(), dataset::State::Browse);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("currentAfter");
        QTest::addColumn<QString>("firstAfter");
        QTest::newRow("cancel keeps the record") << QMessageBox::Cancel << "Яблоки"
                                                 << "Яблоки";
        QTest::newRow("ok deletes it") << QMessageBox::Ok << "Груши"
                                       << "Груши";
    }

    void deleteAsksFirst()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, currentAfter);
        QFETCH(QString, firstAfter);
        GoodsForm form;
        QVERIFY(form.showActive());
        SeenDialog seen;
        // This comes before the click because mouseClick does not return until the box has been
        // answered.
        answerNextMessageBox(answer, &seen);
        QTest::mouseClick(form.navigator->button(DBNavigator::nbDelete), Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Confirm"));
        QCOMPARE(seen.text, QStringLiteral("Delete record?"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.defaultButton, QStringLiteral("OK"));
        QCOMPARE(seen.buttons, (QStringList{"Cancel", "OK"}));
        QCOMPARE(form.currentName(), currentAfter);
        QCOMPARE(form.table.state(), dataset::State::Browse);
        // Going back to the first record tells a real delete from a mere move to Груши.
        form.table.first();
        QCOMPARE(form.currentName(), firstAfter);
    }

    void keyboardReachesTheBarAndPressesItsButtons()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        // The total box was created just before the navigator, and Tab follows the order of
        // creation.
        form.totalBox->setFocus();
        const QImage unfocused = form.navigator->grab().toImage();
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.navigator);
        QCOMPARE(form.navigator->chosenButton(), DBNavigator::nbNext);
        const QImage focused = form.navigator->grab().toImage();
        const QRect chosen = form.navigator->button(DBNavigator::nbNext)->geometry();
        QVERIFY2(focused.copy(chosen) != unfocused.copy(chosen), "no focus mark on the chosen button");

        press(Qt::Key_Space);
        QCOMPARE(form.currentName(), QStringLiteral("Груши"));
        press(Qt::Key_Right);
        press(Qt::Key_Space);
        QCOMPARE(form.currentName(), QStringLiteral("Сливы"));
        // On the last record Next and Last are disabled, so this press changes nothing, and Left
        // then skips Next and lands on Prior.
        press(Qt::Key_Space);
        QCOMPARE(form.currentName(), QStringLiteral("Сливы"));
        press(Qt::Key_Left);
        QCOMPARE(form.navigator->chosenButton(), DBNavigator::nbPrior);
        // One Tab leaves the whole bar: its buttons are not separate tab stops.
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.plainBox);
    }

    void emptyTableEditInserts()
    {
        GoodsForm form(std::vector<testsupport::Product>{});
        QTest::mouseClick(form.navigator->button(DBNavigator::nbEdit), Qt::LeftButton);
        QCOMPARE(form.table.state(), dataset::State::Insert);
    }
};

QTEST_MAIN(DBNavigatorTest)
#include "dbnavigator_test.moc"
