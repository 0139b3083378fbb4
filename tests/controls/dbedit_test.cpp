/*
 * Drives the edit boxes of a goods form with key presses, focus changes and mouse clicks, then
 * checks the box's text, the focus, the field's value and the table's state. Input travels in two
 * steps: the first accepted key puts the table into Edit or Insert, and the text goes to the field
 * only when the box is left. Most tests look at one side of that gap or at what happens when the
 * second step fails. A test must call showActive before it sends input, since focus decides which
 * box gets the keys.
 */
#include "goodsform.h"

#include <engine/session.h>
#include <failingtable.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QToolButton>

using controls::DBEdit;
using controls::DBNavigator;
using dataset::State;

namespace {

// The data tables name a box by this index: 0 name, 1 quantity, 2 price, 3 total. There is no
// range check, so an index outside 0 to 3 reads past the array.
DBEdit* boxOf(GoodsForm& form, int index)
{
    DBEdit* const boxes[] = {form.nameBox, form.kolBox, form.cenaBox, form.totalBox};
    return boxes[index];
}

// Focuses the box with its whole text selected, as Tab into it does.
void enter(QWidget* box)
{
    // The focus reason matters: the selection it brings lets the text typed next replace the old
    // value, so "Киви" typed over "Яблоки" leaves "Киви" alone.
    box->setFocus(Qt::TabFocusReason);
}

// A stored table whose server grants the quantities right: Kol alone may change.
class QuantitiesOnly : public testsupport::FailingTable {
public:
    using FailingTable::FailingTable;
    engine::TableRights rights() const override
    {
        // Every column starts as withheld. The vector takes its size from the table's own columns,
        // which keeps the index of the quantity valid when columns are added.
        engine::TableRights quantities{false, false, std::vector<bool>(columns().size(), false),
                                       engine::Right::Quantities};
        quantities.mayUpdate[stock::kKolField] = true;
        return quantities;
    }
};

}  // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. QFETCH finds a column by name, so its variable must match the name given
// to addColumn.
class DBEditTest : public QObject {
    Q_OBJECT

private slots:
    void refusedKeysChangeNothing_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        // A key of 0 means that the row types its text; any other value is pressed as a key with
        // the row's modifiers, and the text stays empty.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("letter into quantity") << 1 << "x" << 0 << Qt::KeyboardModifiers();
        QTest::newRow("letter into price") << 2 << "a" << 0 << Qt::KeyboardModifiers();
        QTest::newRow("comma into price") << 2 << "," << 0 << Qt::KeyboardModifiers();
        QTest::newRow("digit into total") << 3 << "5" << 0 << Qt::KeyboardModifiers();
        QTest::newRow("backspace in total") << 3 << "" << int(Qt::Key_Backspace) << Qt::KeyboardModifiers();
        QTest::newRow("paste into total") << 3 << "" << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void refusedKeysChangeNothing()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        GoodsForm form;
        QVERIFY(form.showActive());
        // The clipboard holds a digit, which a number box would accept, so the paste is refused
        // because of the box and not because of the content.
        QApplication::clipboard()->setText(QStringLiteral("7"));
        DBEdit* edit = boxOf(form, box);
        enter(edit);
        // Taken after the focus has moved, because entering the price box already changes its text
        // from "$10.00" to "10.00".
        const QString before = edit->text();
        BeepCounter beeps;
        if (key != 0) {
            press(static_cast<Qt::Key>(key), modifiers);
        } else {
            typeText(typed);
        }
        // One refused key gives exactly one beep. The table must still be in Browse: a refused key
        // may not start an edit that someone then has to post or cancel.
        QCOMPARE(beeps.count(), 1);
        QCOMPARE(edit->text(), before);
        QCOMPARE(form.table.state(), State::Browse);
    }

    void typingStartsEditing_data()
    {
        QTest::addColumn<bool>("emptyTable");
        QTest::addColumn<State>("state");
        QTest::newRow("record shown") << false << State::Edit;
        // With no record to edit, the first key begins a new one, so the table goes to Insert
        // instead of Edit.
        QTest::newRow("empty table") << true << State::Insert;
    }

    void typingStartsEditing()
    {
        QFETCH(bool, emptyTable);
        QFETCH(State, state);
        GoodsForm form(emptyTable ? std::vector<testsupport::Product>{} : GoodsForm::sampleProducts());
        QVERIFY(form.showActive());
        enter(form.nameBox);
        typeText(QStringLiteral("Киви"));
        QCOMPARE(form.table.state(), state);
        QCOMPARE(form.nameBox->text(), QStringLiteral("Киви"));
        // Nothing reaches the field before the box is left.
        QVERIFY(form.currentName() != QStringLiteral("Киви"));
        // Moving the focus away is what writes the text to the field.
        enter(form.plainBox);
        QCOMPARE(form.currentName(), QStringLiteral("Киви"));
    }

    void nameTakesTenCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("letters") << "Абрикосовый"
                                 << "Абрикосовы";
        // Six letters and five symbols make eleven characters, and ten are kept. Each symbol takes
        // two QString units, so the kept text has 6 + 4 * 2 = 14 units; a limit on QString::size()
        // would cut it too early.
        QTest::newRow("characters beyond 16 bits count once") << "Гвозди🔩🔩🔩🔩🔩"
                                                              << "Гвозди🔩🔩🔩🔩";
    }

    void nameTakesTenCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        GoodsForm form;
        QVERIFY(form.showActive());
        enter(form.nameBox);
        typeText(typed);
        QCOMPARE(form.nameBox->text(), kept);
        enter(form.plainBox);
        QCOMPARE(form.currentName(), kept);
    }

    void textShownByFocus_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("edited");
        QTest::newRow("quantity") << 1 << "2.5"
                                  << "2.5";
        QTest::newRow("price") << 2 << "$10.00"
                               << "10.00";
        // The total cannot be edited, so it keeps its currency sign even with the focus, while the
        // price drops it to leave a plain number.
        QTest::newRow("total never edits") << 3 << "$25.00"
                                           << "$25.00";
    }

    void textShownByFocus()
    {
        QFETCH(int, box);
        QFETCH(QString, shown);
        QFETCH(QString, edited);
        GoodsForm form;
        QVERIFY(form.showActive());
        DBEdit* edit = boxOf(form, box);
        QCOMPARE(edit->text(), shown);
        // The mask removes the vertical flags, which alignment() returns along with the horizontal
        // ones.
        QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        enter(edit);
        QCOMPARE(edit->text(), edited);
        QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    }

    void escapeRestoresWithoutCancel()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        enter(form.nameBox);
        typeText(QStringLiteral("Киви"));
        press(Qt::Key_Escape);
        QCOMPARE(form.nameBox->text(), QStringLiteral("Яблоки"));
        QCOMPARE(form.nameBox->selectedText(), QStringLiteral("Яблоки"));
        // Esc takes back only the box's text, which had not reached the field. The edit it started
        // goes on, so the table does not return to Browse.
        QCOMPARE(form.table.state(), State::Edit);
    }

    void badNumberKeepsFocus_data()
    {
        // The rows wrap each lambda in std::function by name, because a value streamed into a row
        // must have exactly the column's type.
        QTest::addColumn<std::function<void(GoodsForm&)>>("leave");
        QTest::newRow("tab away") << std::function<void(GoodsForm&)>([](GoodsForm&) { press(Qt::Key_Tab); });
        QTest::newRow("focus elsewhere") << std::function<void(GoodsForm&)>(
            [](GoodsForm& form) { enter(form.plainBox); });
        QTest::newRow("post") << std::function<void(GoodsForm&)>(
            [](GoodsForm& form) { QTest::mouseClick(form.navigator->button(DBNavigator::nbPost), Qt::LeftButton); });
        QTest::newRow("next record") << std::function<void(GoodsForm&)>(
            [](GoodsForm& form) { QTest::mouseClick(form.navigator->button(DBNavigator::nbNext), Qt::LeftButton); });
    }

    void badNumberKeepsFocus()
    {
        QFETCH(std::function<void(GoodsForm&)>, leave);
        GoodsForm form;
        QVERIFY(form.showActive());
        enter(form.kolBox);
        // Each of these characters is accepted on its own, so the mistake shows only when the
        // whole text is converted on leaving the box.
        typeText(QStringLiteral("1-2"));
        QCOMPARE(errorOf([&] { leave(form); }),
                 QStringLiteral("'1-2' is not a valid floating point value for field 'Kol'"));
        // All ways out end alike: the focus is on the quantity box with its text selected, the
        // field keeps 2.5 and the table stays on the same record, even when the next one was asked
        // for.
        QCOMPARE(QApplication::focusWidget(), form.kolBox);
        QCOMPARE(form.kolBox->selectedText(), QStringLiteral("1-2"));
        QCOMPARE(form.table.state(), State::Edit);
        QCOMPARE(form.fields.kol->value(), QVariant(2.5));
        QCOMPARE(form.currentName(), QStringLiteral("Яблоки"));
    }

    void requiredNameFocusesNameBox()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        enter(form.kolBox);
        QTest::mouseClick(form.navigator->button(DBNavigator::nbInsert), Qt::LeftButton);
        // The click on the navigator leaves the focus in the quantity box, so the 5 lands there
        // and the name stays empty.
        typeText(QStringLiteral("5"));
        QCOMPARE(errorOf([&] { QTest::mouseClick(form.navigator->button(DBNavigator::nbPost), Qt::LeftButton); }),
                 QStringLiteral("Field 'Name' must have a value"));
        // The refused post moves the focus to the box of the field at fault and loses nothing: the
        // insert goes on and the 5 is still shown.
        QCOMPARE(QApplication::focusWidget(), form.nameBox);
        QCOMPARE(form.table.state(), State::Insert);
        QCOMPARE(form.kolBox->text(), QStringLiteral("5"));
    }

    // What the right in force withholds is greyed, its tool tip naming the right; the total,
    // which no one types into, keeps its look.
    void aFieldTheRightWithholdsIsGreyed()
    {
        GoodsForm form;
        form.table.close();
        // The opener is replaced while the table is closed, so that the open below goes through it
        // and the form meets the limited rights.
        form.table.setOpener([](const std::string& alias, const std::string& tableName,
                                const engine::OpenCheck& check) -> std::unique_ptr<engine::StoredTable> {
            return std::make_unique<QuantitiesOnly>(testsupport::testSession().openTable(alias, tableName, check));
        });
        form.table.open();
        QVERIFY(form.showActive());
        const bool enabled[] = {false, true, false, true};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(boxOf(form, i)->isEnabled(), enabled[i]);
        }
        QCOMPARE(form.cenaBox->toolTip(), QStringLiteral("Право \"количество\" не позволяет менять это поле"));
        QVERIFY(!form.navigator->button(DBNavigator::nbInsert)->isEnabled());
        QVERIFY(!form.navigator->button(DBNavigator::nbDelete)->isEnabled());
        QVERIFY(form.navigator->button(DBNavigator::nbEdit)->isEnabled());
        enter(form.kolBox);
        typeText(QStringLiteral("7"));
        QCOMPARE(form.table.state(), State::Edit);
    }

    void totalFollowsQuantity()
    {
        GoodsForm form;
        QVERIFY(form.showActive());
        enter(form.kolBox);
        typeText(QStringLiteral("3"));
        // The 3 is still only in the box, so the total shows 2.5 * 10 = 25. Leaving the box writes
        // it, and both the total box and the grid then show 3 * 10 = 30, though nothing is posted
        // yet.
        QCOMPARE(form.totalBox->text(), QStringLiteral("$25.00"));
        enter(form.plainBox);
        QCOMPARE(form.totalBox->text(), QStringLiteral("$30.00"));
        QCOMPARE(form.grid->cellText(form.table.activeRow(), 4), QStringLiteral("$30.00"));
        QCOMPARE(form.table.state(), State::Edit);
    }
};

// QTEST_MAIN supplies main() and the application object. The moc output is included below it
// because a class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(DBEditTest)
#include "dbedit_test.moc"
