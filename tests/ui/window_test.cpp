// The window as a new clerk meets it: every caption readable in its place, the menus reachable
// from the keyboard, our own questions in Russian, a record deleted elsewhere marked everywhere,
// the record's history beside the window, and help.
#include <goodsform.h>
#include <recordsaves.h>
#include <shownwindow.h>
#include <testsupport.h>

#include <dataset/regionalsettings.h>
#include <ui/aboutdialog.h>
#include <ui/handbookwindow.h>
#include <ui/historydialog.h>
#include <ui/unit1.h>

#include "ui_unit1.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOption>
#include <QTableWidget>
#include <QTextBrowser>
#include <QtTest>

#include <memory>
#include <tuple>

namespace {

// The room a control's caption has, as its style lays it out.
int captionRoom(QWidget* control)
{
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - margin;
    }
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect frame =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
        return frame.width() - 2 * group->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, group);
    }
    auto* label = qobject_cast<QLabel*>(control);
    return label->contentsRect().width() - 2 * label->margin();
}

QString captionOf(QWidget* control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title();
    }
    return qobject_cast<QLabel*>(control)->text();
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::GoodsFixture> m_fixture;
    std::unique_ptr<TForm1> m_form;

    Ui::TForm1& ui() { return *m_form->form(); }
    dataset::Table& table() { return m_form->Table1; }

private slots:
    void init()
    {
        std::tie(m_fixture, m_form) = testsupport::showWindow(testsupport::fourGoods());
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
    }

    // Each caption, in the font the window draws it with, within the room its control leaves it
    // where the window's definition places and sizes it.
    void everyCaptionFitsItsControl()
    {
        const QList<QWidget*> captioned = {ui().Label1,      ui().Label2,  ui().Label3,      ui().Label5,
                                           ui().Label4,      ui().Label6,  ui().Button1,     ui().Button2,
                                           ui().Button3,     ui().Button4, ui().RadioGroup1, ui().RadioButton1,
                                           ui().RadioButton2};
        for (QWidget* control : captioned) {
            const QString caption = captionOf(control).remove(QLatin1Char('&'));
            const int needed = control->fontMetrics().horizontalAdvance(caption);
            const int room = captionRoom(control);
            QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 \"%2\": %3 pixels in %4")
                                                    .arg(control->objectName(), caption)
                                                    .arg(needed)
                                                    .arg(room)));
            QVERIFY2(control->fontMetrics().height() <= control->height(), qPrintable(control->objectName()));
        }
    }

    // F10 opens the first menu; Alt alone puts the focus on the bar, whose menus the arrows and
    // Enter then open; Alt with a menu's letter opens that menu.
    void theMenuBarAnswersTheKeyboard()
    {
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        ui().DBGrid1->setFocus();
        QTest::keyClick(ui().DBGrid1, Qt::Key_F10);
        QTRY_COMPARE(QApplication::activePopupWidget(), ui().N1);
        // Past the first menu onto "Выход", a command of the bar itself, the keys stay on the bar.
        QTest::keyClick(ui().N1, Qt::Key_Right);
        QTRY_VERIFY(ui().MainMenu1->hasFocus());
        QCOMPARE(ui().MainMenu1->activeAction(), ui().N4);
        QTest::keyClick(ui().MainMenu1, Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

        ui().DBGrid1->setFocus();
        QTest::keyPress(ui().DBGrid1, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(ui().DBGrid1, Qt::Key_Alt);
        QTRY_VERIFY(ui().MainMenu1->hasFocus());
        QCOMPARE(ui().MainMenu1->activeAction(), ui().N1->menuAction());
        QTest::keyClick(ui().MainMenu1, Qt::Key_Right);
        QTest::keyClick(ui().MainMenu1, Qt::Key_Right);
        QCOMPARE(ui().MainMenu1->activeAction(), ui().N5->menuAction());
        QTest::keyClick(ui().MainMenu1, Qt::Key_Return);
        QTRY_COMPARE(QApplication::activePopupWidget(), ui().N5);
        QTest::keyClick(ui().N5, Qt::Key_Escape);
        QTest::keyClick(ui().MainMenu1, Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

        ui().DBGrid1->setFocus();
        const auto pe = static_cast<Qt::Key>(QChar(u'П').unicode());
        QTest::sendKeyEvent(QTest::Press, ui().DBGrid1, pe, QStringLiteral("п"), Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, ui().DBGrid1, pe, QStringLiteral("п"), Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), ui().N5);
        QTest::keyClick(ui().N5, Qt::Key_Escape);
    }

    // The menus we added each have an access key; those of the window's definition keep their
    // texts as given.
    void menusHaveAccessKeys()
    {
        QStringList titles;
        for (const QAction* menu : ui().MainMenu1->actions()) {
            titles << menu->text();
        }
        QCOMPARE(titles, (QStringList{"Сортировка", "Выход", "&Правка", "&Отчёты", "&Справка"}));
        for (const QAction* added : ui().N5->actions() + ui().Reports1->actions() + ui().N8->actions()) {
            QVERIFY2(added->text().contains(QLatin1Char('&')), qPrintable(added->text()));
        }
        QCOMPARE(ui().N9->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(ui().N2->text(), QStringLiteral("по &имени"));
        QCOMPARE(ui().N3->text(), QStringLiteral("по &цене"));
    }

    // Deleted by another program while it was current: the edit boxes show it as the grid does,
    // greyed and struck through, and say why; once the clerk moves on, the marks go.
    void aRecordDeletedElsewhereIsMarkedInTheEditBoxes()
    {
        const QList<QLineEdit*> boxes = {ui().DBEdit1, ui().DBEdit2, ui().DBEdit3, ui().DBEdit4};
        const QColor normal = ui().DBEdit1->palette().color(QPalette::Active, QPalette::Text);
        m_fixture->deleteElsewhere(1);
        QVERIFY(testsupport::refreshedSoon(table()));
        QVERIFY(table().isDeletedElsewhere(table().activeRow()));
        for (QLineEdit* box : boxes) {
            QVERIFY2(box->font().strikeOut(), qPrintable(box->objectName()));
            QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text),
                     box->palette().color(QPalette::Disabled, QPalette::Text));
            QCOMPARE(box->toolTip(), QStringLiteral("Запись удалена другой программой"));
            QCOMPARE(box->font().stretch(), m_form->font().stretch());
        }
        table().next();
        for (QLineEdit* box : boxes) {
            QVERIFY2(!box->font().strikeOut(), qPrintable(box->objectName()));
            QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text), normal);
            QCOMPARE(box->toolTip(), QString());
        }
    }

    // "История записи…" opens beside the window, hiding nothing of it, no larger than its lines
    // need, and stays so as it follows the record to one with more lines; "Закрыть" and Esc close
    // it.
    void theHistoryOpensBesideTheWindow()
    {
        table().edit();
        table().field(2)->setValue(9.0);
        table().post();
        table().next();
        ui().N7->trigger();
        table().prior();
        auto* history = m_form->findChild<HistoryDialog*>();
        QVERIFY(history != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(history));
        QVERIFY2(!history->frameGeometry().intersects(m_form->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(history->x())
                                .arg(history->y())
                                .arg(history->width())
                                .arg(history->height())));
        QVERIFY(m_form->screen()->availableGeometry().contains(history->frameGeometry()));
        QCOMPARE(history->size(), history->sizeHint());
        QVERIFY(history->height() <= m_form->height());
        QVERIFY(history->lines()->horizontalScrollBar()->maximum() == 0);

        auto* close = history->findChild<QPushButton*>();
        QVERIFY(close != nullptr);
        QCOMPARE(close->text(), QStringLiteral("Закрыть"));
        close->click();
        QVERIFY(!history->isVisible());
        ui().N7->trigger();
        QVERIFY(history->isVisible());
        QTest::keyClick(history->lines(), Qt::Key_Escape);
        QVERIFY(!history->isVisible());
    }

    // A screen reader finds the lines as a named table whose column titles are headers, also
    // while the record has no lines.
    void theHistoryIsANamedTableWithHeaders()
    {
        table().next();
        ui().N7->trigger();
        auto* history = m_form->findChild<HistoryDialog*>();
        QCOMPARE(history->lines()->rowCount(), 0);
        QAccessibleInterface* lines = QAccessible::queryAccessibleInterface(history->lines());
        QCOMPARE(lines->text(QAccessible::Name), QStringLiteral("Изменения записи"));
        QAccessibleTableInterface* table = lines->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->columnCount(), 6);
        QStringList headers;
        for (int child = 0; child < lines->childCount(); ++child) {
            if (lines->child(child)->role() == QAccessible::ColumnHeader) {
                headers << lines->child(child)->text(QAccessible::Name);
            }
        }
        QCOMPARE(headers, (QStringList{"Когда", "Кто", "Действие", "Поле", "Было", "Стало"}));
    }

    // F1 opens the clerk's handbook the repository carries, rendered, in a window of its own.
    void f1OpensTheHandbook()
    {
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        ui().DBGrid1->setFocus();
        QTest::keyClick(ui().DBGrid1, Qt::Key_F1);
        auto* handbook = m_form->findChild<HandbookWindow*>();
        QVERIFY(handbook != nullptr);
        QVERIFY(handbook->isVisible());
        QVERIFY(handbook->isWindow());
        QVERIFY(QTest::qWaitForWindowActive(handbook));
        QFile source(HandbookWindow::handbookPath());
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        const QString title = QString::fromUtf8(source.readLine()).remove(QLatin1Char('#')).trimmed();
        const QString shown = handbook->text()->toPlainText();
        QVERIFY2(shown.startsWith(title), qPrintable(shown.left(80)));
        QVERIFY(!shown.contains(QLatin1String("## ")));
        const QRegularExpression picture(QStringLiteral("!\\[[^]]*\\]\\(([^)]+)\\)"));
        source.seek(0);
        for (const auto& named : picture.globalMatch(QString::fromUtf8(source.readAll()))) {
            const QVariant image =
                handbook->text()->loadResource(QTextDocument::ImageResource, QUrl(named.captured(1)));
            QVERIFY2(image.isValid(), qPrintable(named.captured(1)));
        }
        QTest::keyClick(handbook->text(), Qt::Key_Escape);
        QVERIFY(!handbook->isVisible());
    }

    // "О программе" names the program, its version and licence, and the table in use.
    void aboutTellsTheVersionAndTheTableInUse()
    {
        const QStringList lines = AboutDialog::lines(table());
        const QStringList expected = {
            QStringLiteral("Программа складского учета"),
            QStringLiteral("Таблица: Sklad.DB"),
            QStringLiteral("Псевдоним: DBDEMOS"),
            QStringLiteral("Расположение: %1").arg(QString::fromStdString(m_fixture->location().address)),
            QStringLiteral("Драйвер: %1").arg(QString::fromStdString(m_fixture->location().driver)),
            QStringLiteral("Формат: с журналом изменений"),
        };
        for (const QString& line : expected) {
            QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('|'))));
        }
        QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^Версия \\d+\\.\\d+"))).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("MIT")).size() == 1);
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
