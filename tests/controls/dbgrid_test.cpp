/*
 * Drives a grid over the goods table with keys, clicks and scroll bar drags, and checks the
 * current record, the current column, the cell editor and the table's state. An edit passes
 * through three stages: typing opens the editor and starts the edit, leaving the cell writes the
 * field, and leaving the row posts the record. The tests stop between these stages to show that
 * none of them happens early. Others cover new records that are dropped or kept, records deleted
 * or unreadable behind the grid's back, and how few rows a large table reads. Input goes to the
 * focused widget, so the form must be shown active and, for keys, the grid focused first.
 */
#include "goodsform.h"

#include <engine/session.h>
#include <failingtable.h>

#include <controls/celleditor.h>
#include <controls/dbnavigator.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <functional>

using dataset::State;

namespace {

// The grid's columns from left to right. The values also serve as indexes into expected results
// and as the number of Right presses that lead from the first column to a given one, so the order
// must match the grid.
enum Column { kNumber, kName, kKol, kCena, kVsego };

// Keys pressed one after another on the focused widget; each entry is a key with its modifiers.
void pressAll(const QList<int>& keys)
{
    // An entry carries the key and its modifier bits in one int, so a plain Qt::Key value stands
    // for the key without modifiers. The list runs in order, each key acting on whatever the one
    // before it left focused.
    for (const int combined : keys) {
        const QKeyCombination key = QKeyCombination::fromCombined(combined);
        press(key.key(), key.keyboardModifiers());
    }
}

std::vector<testsupport::Product> manyProducts(int count)
{
    std::vector<testsupport::Product> products;
    for (int i = 1; i <= count; ++i) {
        // Names are cut to the ten characters the name field takes. "Товар 5000" has exactly ten,
        // so names stay distinct up to 9999 products; from 10000 on the cut would make some of
        // them equal.
        products.push_back({QStringLiteral("Товар %1").arg(i).left(10).toStdString(), 1, 2});
    }
    return products;
}

// Drags the scroll bar's thumb with the mouse so that its middle lands at each of `fractions` of
// the track in turn, calling `moved` after each step while the button is still down.
void dragThumb(
    QScrollBar* bar, std::initializer_list<double> fractions, const std::function<void()>& moved = [] {})
{
    // The style needs a filled-in option to tell where the thumb is. It is filled by hand because
    // the scroll bar's own initStyleOption is protected. Range, page step and position must all be
    // copied, since the thumb's length and place are computed from them.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.subControls = QStyle::SC_All;
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    // The way the thumb can move is the groove less the thumb's own length. With a groove of 200
    // pixels and a thumb of 20 it is 180, so a fraction of 0.5 puts the thumb's middle at 10 + 90
    // = 100, halfway down the groove; 0 and 1 put the thumb against the two ends.
    const int travel = groove.height() - thumb.height();
    QPoint target = thumb.center();
    // The press must hit the thumb, as a press on the groove beside it would page instead of
    // starting a drag. Taking the thumb by its middle also makes the mouse position and the
    // thumb's middle the same point in the steps that follow.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, target);
    for (double fraction : fractions) {
        target = QPoint(thumb.center().x(), groove.top() + thumb.height() / 2 + static_cast<int>(travel * fraction));
        QTest::mouseMove(bar, target);
        moved();
    }
    // The button is released where the last step ended, so the release adds no movement of its
    // own, and `moved` is not called for it.
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, target);
}

}  // namespace

// The tests share no state: each builds its own GoodsForm, with three sample products unless it
// asks for more. They can therefore run alone or in another order.
class DBGridTest : public QObject {
    Q_OBJECT

private slots:
    void columnsFollowTheirDefinitions()
    {
        GoodsForm form;
        const QFontMetrics metrics = form.grid->fontMetrics();
        // Indexed by column, in the order of the Column enum. The titles are centred in all the
        // columns, whatever the alignment of the cells below them.
        const Qt::Alignment cells[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                       Qt::AlignRight};
        QCOMPARE(form.grid->columnCount(), 5);
        QCOMPARE(form.grid->header()->sectionSize(kNumber), 50);
        for (int i = 0; i < form.grid->columnCount(); ++i) {
            const controls::GridColumn& column = form.grid->column(i);
            QCOMPARE(column.cellAlignmentOrDefault(), cells[i]);
            QCOMPARE(form.grid->header()->model()->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).toInt()
                         & Qt::AlignHorizontal_Mask,
                     int(Qt::AlignHCenter));
            if (i != kNumber) {
                // A column without a fixed width is twelve digits wide or as wide as its title,
                // whichever is more, plus 4 pixels. With digits of 8 pixels that is 12 * 8 + 4 =
                // 100, and a title of 120 pixels widens the column to 124. The expected value
                // comes from the grid's own font, so the test does not depend on the fonts
                // installed.
                const int expected = std::max(metrics.horizontalAdvance(QLatin1Char('0')) * 12 + 4,
                                              metrics.horizontalAdvance(column.titleText()) + 4);
                QCOMPARE(form.grid->header()->sectionSize(i), expected);
            }
        }
        QCOMPARE(form.grid->cellText(0, kCena), QStringLiteral("$10.00"));
        QCOMPARE(form.grid->cellText(1, kName), QStringLiteral("Груши"));
    }

    void rowKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("name");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("rows");
        const int down = Qt::Key_Down;
        const int up = Qt::Key_Up;
        // Ctrl+End goes to the last record, from where Down or Tab can run off the end of the
        // table.
        const int toLast = (Qt::CTRL | Qt::Key_End).toCombined();
        QTest::newRow("down moves on") << QList<int>{down} << "Груши" << State::Browse << 3;
        // Starting from three records, the appended one is the fourth row and its name is still
        // blank. It exists only in the Insert state until it is posted.
        QTest::newRow("down on the last row appends") << QList<int>{toLast, down} << "" << State::Insert << 4;
        QTest::newRow("down on an untouched append stays")
            << QList<int>{toLast, down, down} << "" << State::Insert << 4;
        QTest::newRow("up drops an untouched append") << QList<int>{toLast, down, up} << "Сливы" << State::Browse << 3;
        // Insert on "Груши" opens the blank row above it. Leaving that row untouched drops it, and
        // the move counts from its place: Down lands on "Груши" again and Up on "Яблоки", with
        // three rows as before.
        QTest::newRow("insert goes in front") << QList<int>{down, int(Qt::Key_Insert)} << "" << State::Insert << 4;
        QTest::newRow("down drops an untouched insert")
            << QList<int>{down, int(Qt::Key_Insert), down} << "Груши" << State::Browse << 3;
        QTest::newRow("up from an insert moves on up")
            << QList<int>{down, int(Qt::Key_Insert), up} << "Яблоки" << State::Browse << 3;
        QTest::newRow("esc drops an insert")
            << QList<int>{int(Qt::Key_Insert), int(Qt::Key_Escape)} << "Яблоки" << State::Browse << 3;
        // Page Down stops at the last record when fewer rows than a page remain. It does not
        // append, as Down would from there.
        QTest::newRow("page down") << QList<int>{int(Qt::Key_PageDown)} << "Сливы" << State::Browse << 3;
        QTest::newRow("ctrl+home") << QList<int>{toLast, (Qt::CTRL | Qt::Key_Home).toCombined()} << "Яблоки"
                                   << State::Browse << 3;
        // The first three Tabs visit name, quantity and price; the fourth has no typable cell left
        // in the row and no row below, so it begins a new record.
        QTest::newRow("tab past the last cell appends")
            << QList<int>{toLast, int(Qt::Key_Tab), int(Qt::Key_Tab), int(Qt::Key_Tab), int(Qt::Key_Tab)} << ""
            << State::Insert << 4;
    }

    void rowKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, name);
        QFETCH(State, state);
        QFETCH(int, rows);
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        pressAll(keys);
        QCOMPARE(form.currentName(), name);
        QCOMPARE(form.table.state(), state);
        // The window counts the rows the table holds for display, the new one included. The few
        // records here all fit, so it equals the number of records.
        QCOMPARE(form.table.windowCount(), rows);
    }

    void tabVisitsTypableColumns()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        // Tab skips the number and the total, which cannot be typed into. The fourth press passes
        // from the price to the name of the next record, and Shift+Tab goes back the same way.
        const int visited[] = {kName, kKol, kCena, kName};
        for (const int column : visited) {
            press(Qt::Key_Tab);
            QCOMPARE(form.grid->currentColumn(), column);
        }
        QCOMPARE(form.currentName(), QStringLiteral("Груши"));
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(form.grid->currentColumn(), int(kCena));
        QCOMPARE(form.currentName(), QStringLiteral("Яблоки"));
    }

    void typingReplacesCellText()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        press(Qt::Key_Tab);
        typeText(QStringLiteral("Киви"));
        QVERIFY(form.grid->isEditorOpen());
        QCOMPARE(form.grid->editor()->text(), QStringLiteral("Киви"));
        QCOMPARE(form.table.state(), State::Edit);
        // The editor shows the new name while the field holds the old one. Return writes the field
        // and closes the editor but leaves the record in Edit.
        QCOMPARE(form.currentName(), QStringLiteral("Яблоки"));
        press(Qt::Key_Return);
        QVERIFY(!form.grid->isEditorOpen());
        QCOMPARE(form.currentName(), QStringLiteral("Киви"));
        QCOMPARE(form.table.state(), State::Edit);
        // Moving to another row is what posts the record. Coming back up shows that the new name
        // was kept.
        press(Qt::Key_Down);
        QCOMPARE(form.table.state(), State::Browse);
        press(Qt::Key_Up);
        QCOMPARE(form.currentName(), QStringLiteral("Киви"));
    }

    void f2PutsCaretAtEnd()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        press(Qt::Key_Tab);
        press(Qt::Key_F2);
        // Typing straight into the cell would replace its text. After F2 the caret stands behind
        // the old text with nothing selected, so the letter is added to "Яблоки".
        typeText(QStringLiteral("ы"));
        QCOMPARE(form.grid->editor()->text(), QStringLiteral("Яблокиы"));
    }

    void escapeRestoresCellThenCancels()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        press(Qt::Key_Tab);
        typeText(QStringLiteral("Киви"));
        press(Qt::Key_Escape);
        // The first Esc only puts the old text back into the editor, which stays open with the
        // table in Edit. It takes the second to cancel the record's edit and close the editor.
        QCOMPARE(form.grid->editor()->text(), QStringLiteral("Яблоки"));
        QCOMPARE(form.table.state(), State::Edit);
        press(Qt::Key_Escape);
        QCOMPARE(form.table.state(), State::Browse);
        QVERIFY(!form.grid->isEditorOpen());
        QCOMPARE(form.currentName(), QStringLiteral("Яблоки"));
    }

    void refusedTyping_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::newRow("article number") << int(kNumber) << "5";
        QTest::newRow("total") << int(kVsego) << "5";
        QTest::newRow("letter as quantity") << int(kKol) << "x";
        // The last character is the refused one and the first is accepted, since "e" can be part
        // of a number with an exponent. This row thus also tests a refusal inside an open editor.
        QTest::newRow("letter as price") << int(kCena) << "e,";
    }

    void refusedTyping()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        // Right is used because it also reaches the number and the total, which Tab passes over.
        for (int i = 0; i < column; ++i) {
            press(Qt::Key_Right);
        }
        BeepCounter beeps;
        // Only the last character is typed at first. Refused on a closed cell, it must beep once,
        // open no editor and leave the table in Browse.
        typeText(typed.right(1));
        QCOMPARE(beeps.count(), 1);
        QCOMPARE(form.table.state(), State::Browse);
        QVERIFY(!form.grid->isEditorOpen());
        // For "e," the first character now opens the editor without a beep, and the comma typed
        // after it raises the count from 1 to 2 and leaves just "e" in the editor.
        if (typed.size() > 1) {
            typeText(typed.left(1));
            typeText(typed.right(1));
            QCOMPARE(beeps.count(), 2);
            QCOMPARE(form.grid->editor()->text(), typed.left(1));
        }
    }

    void nameEditorTakesTenCharacters()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        press(Qt::Key_Tab);
        // Eleven letters are typed and the last is not taken, the same limit as in the name box of
        // the form.
        typeText(QStringLiteral("Абрикосовый"));
        QCOMPARE(form.grid->editor()->text(), QStringLiteral("Абрикосовы"));
    }

    void badNumberKeepsEditor()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        pressAll({Qt::Key_Tab, Qt::Key_Tab});
        typeText(QStringLiteral("1-2"));
        // Return tries to write the field and fails, as "1-2" is accepted character by character
        // but is no number. The editor keeps the focus with its text selected, so the next key
        // replaces the bad value, and the edit goes on.
        QCOMPARE(errorOf([] { press(Qt::Key_Return); }),
                 QStringLiteral("'1-2' is not a valid floating point value for field 'Kol'"));
        QVERIFY(form.grid->isEditorOpen());
        QCOMPARE(QApplication::focusWidget(), form.grid->editor());
        QCOMPARE(form.grid->editor()->selectedText(), QStringLiteral("1-2"));
        QCOMPARE(form.table.state(), State::Edit);
    }

    void leavingWritesWithoutPosting_data()
    {
        QTest::addColumn<bool>("moveColumn");
        QTest::newRow("to another column") << true;
        QTest::newRow("to another control") << false;
    }

    void leavingWritesWithoutPosting()
    {
        QFETCH(bool, moveColumn);
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        pressAll({Qt::Key_Tab, Qt::Key_Tab});
        typeText(QStringLiteral("3"));
        if (moveColumn) {
            press(Qt::Key_Tab);
        } else {
            form.plainBox->setFocus(Qt::TabFocusReason);
        }
        // Both ways of leaving the cell write the field, so the total becomes 3 * 10 = 30 in the
        // grid and in its box. The record is not posted, because the row has not changed.
        QCOMPARE(form.table.state(), State::Edit);
        QCOMPARE(form.grid->cellText(form.table.activeRow(), kVsego), QStringLiteral("$30.00"));
        QCOMPARE(form.totalBox->text(), QStringLiteral("$30.00"));
    }

    void insertThenLeavingDiscards()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        press(Qt::Key_Insert);
        QCOMPARE(form.table.state(), State::Insert);
        // The new record is still untouched when the focus leaves for a box that is not part of
        // this record, so it is dropped: three rows remain and the first one is current again.
        form.plainBox->setFocus(Qt::MouseFocusReason);
        QCOMPARE(form.table.state(), State::Browse);
        QCOMPARE(form.table.windowCount(), 3);
        QCOMPARE(form.currentName(), QStringLiteral("Яблоки"));
    }

    void insertThenClickingABoxOfTheSameRecordsKeepsTheNewRecord()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        press(Qt::Key_Insert);
        QTest::mouseClick(form.nameBox, Qt::LeftButton);
        // The name box shows the same record as the grid, so moving there must not drop the blank
        // row, although nothing has been typed into it yet.
        QCOMPARE(QApplication::focusWidget(), form.nameBox);
        QCOMPARE(form.table.state(), State::Insert);
        typeText(QStringLiteral("Скобы"));
        QTest::mouseClick(form.kolBox, Qt::LeftButton);
        typeText(QStringLiteral("1"));
        QTest::mouseClick(form.cenaBox, Qt::LeftButton);
        typeText(QStringLiteral("2"));
        QTest::mouseClick(form.navigator->button(controls::DBNavigator::nbPost), Qt::LeftButton);
        // The text typed into each box reached its field as the next box was clicked, and the last
        // one as the post button was. The record is stored under number 4, which the test never
        // typed.
        QCOMPARE(form.fixture.storedGoods(), (std::vector<std::string>{"1:Яблоки", "2:Груши", "3:Сливы", "4:Скобы"}));
    }

    void clickOnTheCurrentRowNeitherSavesNorDrops_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<State>("state");
        QTest::newRow("blank new record") << QList<int>{int(Qt::Key_Insert)} << "" << State::Insert;
        QTest::newRow("half-typed new record")
            << QList<int>{int(Qt::Key_Insert), int(Qt::Key_Tab)} << "Скобы" << State::Insert;
        QTest::newRow("edited record") << QList<int>{int(Qt::Key_Tab)} << "Айва" << State::Edit;
    }

    void clickOnTheCurrentRowNeitherSavesNorDrops()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, typed);
        QFETCH(State, state);
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        pressAll(keys);
        typeText(typed);
        // Counted after the keys, so the new record is included: four rows for the rows that press
        // Insert, three for the edited one.
        const int rows = form.table.windowCount();
        const QString error = errorOf([&] {
            QTest::mouseClick(form.grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                              form.grid->cellRect(form.table.activeRow(), kCena).center());
        });
        // No error means that the click did not try to post the unfinished record. Only the column
        // changes; the stored goods are the same three as at the start, even where a name had been
        // typed.
        QCOMPARE(error, QString());
        QCOMPARE(form.table.state(), state);
        QCOMPARE(form.table.windowCount(), rows);
        QCOMPARE(form.grid->currentColumn(), int(kCena));
        QCOMPARE(form.fixture.storedGoods(), (std::vector<std::string>{"1:Яблоки", "2:Груши", "3:Сливы"}));
    }

    void controlDeleteAsks_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("name");
        QTest::newRow("cancel keeps") << QMessageBox::Cancel << "Яблоки";
        QTest::newRow("ok deletes") << QMessageBox::Ok << "Груши";
    }

    void controlDeleteAsks()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, name);
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        SeenDialog seen;
        // This must be set up before the key is pressed: the question is modal, and the key press
        // does not return until it has been answered.
        answerNextMessageBox(answer, &seen);
        press(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(seen.text, QStringLiteral("Delete record?"));
        // After a deletion the record that followed becomes the current one, so "Груши" takes the
        // place of "Яблоки".
        QCOMPARE(form.currentName(), name);
    }

    void clickSelectsCell()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        const QRect cell = form.grid->cellRect(2, kCena);
        // cellRect gives coordinates within the viewport, so the click goes to the viewport and
        // not to the grid around it. One click sets the record, the column and the focus together.
        QTest::mouseClick(form.grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(form.currentName(), QStringLiteral("Сливы"));
        QCOMPARE(form.grid->currentColumn(), int(kCena));
        QCOMPARE(QApplication::focusWidget(), form.grid);
    }

    // Another program deletes the product on screen: its row stays, struck through, and what the
    // clerk types next is refused instead of going into the product that follows it.
    void typingIntoAProductDeletedElsewhereChangesNoOther()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        form.grid->setFocus();
        press(Qt::Key_Down);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(form.grid->currentColumn(), int(kKol));
        // The name and quantity cells are pictured before the deletion, so that the later picture
        // of the same area can show that their look changed.
        const QRect row = form.grid->cellRect(1, kName).united(form.grid->cellRect(1, kKol));
        const QImage shown = form.grid->viewport()->grab(row).toImage();

        form.fixture.deleteElsewhere(2);
        // The deletion happens outside this table, which learns of it only with a refresh, so the
        // test waits for one before it looks at the row.
        QVERIFY(testsupport::refreshedSoon(form.table));
        QCOMPARE(form.currentName(), QStringLiteral("Груши"));
        QVERIFY2(form.grid->viewport()->grab(row).toImage() != shown, "the row is marked as deleted");
        // The refusal comes before any editing starts: no editor opens and the table stays in
        // Browse.
        QCOMPARE(errorOf([] { typeText(QStringLiteral("77")); }),
                 QStringLiteral("Record was deleted by another program"));
        QCOMPARE(form.table.state(), State::Browse);
        QVERIFY(!form.grid->isEditorOpen());

        // Leaving the deleted row removes it from the window, which shrinks from three rows to
        // two. The quantity of "Сливы" is still 1; had the typed text slipped into the next
        // product, it would be 77.
        press(Qt::Key_Down);
        QCOMPARE(form.currentName(), QStringLiteral("Сливы"));
        QCOMPARE(form.table.windowCount(), 2);
        QCOMPARE(form.fixture.storedGoods(testsupport::GoodsFixture::Detail::WithQuantity),
                 (std::vector<std::string>{"1:Яблоки:2.5", "3:Сливы:1"}));
    }

    // The scroll bar's thumb needs a read away from the ends once the records may have changed
    // (an edit cancelled); when the table cannot be read (the server away), the thumb stays and
    // the boxes after the grid still show the record as it was read.
    void aThumbThatCannotBeReadLeavesTheOtherControlsTold()
    {
        GoodsForm form(manyProducts(50));
        form.table.close();
        // A plain pointer to the table the opener hands over. The form's table owns the object, so
        // the pointer is good only while that table stays open.
        testsupport::FailingTable* failing = nullptr;
        form.table.setOpener([&failing](const std::string& alias, const std::string& tableName,
                                        const engine::OpenCheck& check) -> std::unique_ptr<engine::StoredTable> {
            auto opened = std::make_unique<testsupport::FailingTable>(
                testsupport::testSession().openTable(alias, tableName, check));
            failing = opened.get();
            return opened;
        });
        form.table.open();
        QVERIFY(form.showActive());
        // The table opens on the first product, so moving by 20 leads to the 21st, well away from
        // both ends.
        form.table.moveBy(20);
        QCOMPARE(form.nameBox->text(), QStringLiteral("Товар 21"));

        form.table.edit();
        form.fields.name->setValue(QStringLiteral("Правка"));
        // The failures begin only here, after the open, the move and the edit have done their
        // reads. The two calls counted below are therefore those of cancel alone.
        failing->failFromCall(1);
        // The cancel must succeed even though both reads fail: no error comes out, the table
        // returns to Browse and the name box shows "Товар 21" again instead of the text set above.
        QCOMPARE(errorOf([&] { form.table.cancel(); }), QString());
        QCOMPARE(failing->calls(), 2);  // the window read again, then the thumb's ends
        QCOMPARE(form.table.state(), State::Browse);
        QCOMPARE(form.nameBox->text(), QStringLiteral("Товар 21"));
    }

    void hugeTableKeepsOnlyTheWindow()
    {
        GoodsForm form(manyProducts(5000));
        QVERIFY(form.showActive());
        const int visible = form.grid->visibleRowCount();
        QVERIFY(visible > 3);
        QCOMPARE(form.table.windowCount(), visible);
        // Growing the grid by five row heights must widen the window by the same five rows, since
        // the window follows what can be seen and not the size of the table.
        form.grid->resize(form.grid->width(), form.grid->height() + 5 * form.grid->rowHeight());
        QCOMPARE(form.grid->visibleRowCount(), visible + 5);
        QCOMPARE(form.table.windowCount(), visible + 5);

        form.grid->setFocus();
        press(Qt::Key_PageDown);
        // A page is the whole visible height. If 10 rows were visible at first, there are now 15,
        // and Page Down goes from number 1 to number 16.
        QCOMPARE(form.fields.number->value().toInt(), 1 + visible + 5);
        // Each step of the drag reads the window around the new place (with the look-ahead rows
        // that tell whether an end was reached) and nothing else.
        const auto readBefore = form.table.rowsRead();
        auto readBeforeStep = readBefore;
        const std::uint64_t window = static_cast<std::uint64_t>(visible + 5);
        dragThumb(form.grid->verticalScrollBar(), {0.3, 0.4, 0.5}, [&] {
            const auto read = form.table.rowsRead() - readBeforeStep;
            readBeforeStep = form.table.rowsRead();
            // Inside the lambda a failed QVERIFY2 returns from the lambda only. The failure is
            // still recorded, but the drag goes on to its next step.
            QVERIFY2(read >= window && read <= window + 4, qPrintable(QString::number(read)));
        });
        const int number = form.fields.number->value().toInt();
        // Half of the track should lead to about product 2500 of 5000. The margin of 100 allows
        // for a drag in whole pixels, one of which stands for many records.
        QVERIFY2(std::abs(number - 2500) < 100, qPrintable(QString::number(number)));
        // The limit covers all three steps and the release together, a small part of the 5000
        // records, so the place is found without reading through the table.
        QVERIFY(form.table.rowsRead() - readBefore < 200);
        // The bar has a scale of its own and does not count records: its value is near 500 while
        // the current product is near 2500.
        QVERIFY(std::abs(form.grid->verticalScrollBar()->value() - 500) < 20);
    }
};

// As the class is declared in this source file, its moc output has to be included here, after the
// class is complete.
QTEST_MAIN(DBGridTest)
#include "dbgrid_test.moc"
