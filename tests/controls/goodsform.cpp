/*
 * Builds the goods window the control tests work on and supplies their helpers for typing,
 * catching errors, answering message boxes and counting beeps. The form ties one table to its
 * controls through a single data source, so a change made by one control can be seen through the
 * others. The error and beep helpers work by replacing a handler of the controls library for a
 * while, and the message box helper by a timer that must be armed before the box opens.
 */
#include "goodsform.h"

#include <controls/databinding.h>
#include <controls/errorreporting.h>
#include <controls/feedback.h>
#include <dataset/field.h>
#include <dataset/regionalsettings.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

GoodsForm::GoodsForm(const std::vector<testsupport::Product>& products) : fields(stock::defineGoodsTable(table))
{
    dataset::RegionalSettings::setSystem(dataset::RegionalSettings{});
    fixture.createTable(products);
    table.setOnCalcFields(stock::calculateTotal);

    window.resize(613, 300);
    grid = new controls::DBGrid(&window);
    grid->setGeometry(8, 0, 377, 177);
    grid->setColumns({QStringLiteral("Number;Артикул;center;center;50"), QStringLiteral("Name;Наименование;;center;"),
                      QStringLiteral("Kol;Количество, кг;center;center;"), QStringLiteral("Cena;Цена, руб;;center;"),
                      QStringLiteral("Vsego;Итого, руб;;center;")});
    const char* const fieldNames[] = {"Name", "Kol", "Cena", "Vsego"};
    // Runs parallel to fieldNames: entry i gets field i and sits at y = 32 * i, so the Cena box is
    // at 64.
    controls::DBEdit** boxes[] = {&nameBox, &kolBox, &cenaBox, &totalBox};
    for (int i = 0; i < 4; ++i) {
        *boxes[i] = new controls::DBEdit(&window);
        (*boxes[i])->setGeometry(472, 32 * i, 121, 21);
        (*boxes[i])->setDataField(QLatin1String(fieldNames[i]));
    }
    navigator = new controls::DBNavigator(&window);
    navigator->move(16, 184);
    plainBox = new QLineEdit(&window);
    plainBox->setGeometry(568, 136, 25, 21);
    // Each control first gets the source's name as a property; bindDataSources then turns the name
    // into the real source, so it has to run after this loop.
    for (controls::DataAware* control :
         std::initializer_list<controls::DataAware*>{grid, nameBox, kolBox, cenaBox, totalBox, navigator}) {
        dynamic_cast<QObject*>(control)->setProperty("dataSource", QStringLiteral("DataSource1"));
    }
    controls::bindDataSources(&window, {{QStringLiteral("DataSource1"), &source}});
    table.open();
}

std::vector<testsupport::Product> GoodsForm::sampleProducts()
{
    return {{"Яблоки", 2.5, 10}, {"Груши", 4, 12.5}, {"Сливы", 1, 30}};
}

bool GoodsForm::showActive()
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

QString GoodsForm::currentName() const
{
    return fields.name->value().toString();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void typeText(const QString& text, QWidget* target)
{
    for (int at = 0; at < text.size();) {
        const QString character = dataset::leftCharacters(text.mid(at), 1);
        at += static_cast<int>(character.size());
        // Qt's key codes for letters are the capitals' codes, so "a" is sent as 65; beyond ASCII
        // the key is 0 and the text alone carries the character.
        const int key = character.at(0).unicode() < 128 ? character.at(0).toUpper().unicode() : 0;
        // Looked up anew for each character, so typing follows the focus when a character moves
        // it; the release goes where the press went.
        QWidget* receiver = target != nullptr ? target : QApplication::focusWidget();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, character);
        QApplication::sendEvent(receiver, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, character);
        QApplication::sendEvent(receiver, &up);
    }
}

QString errorOf(const std::function<void()>& action)
{
    QString message;
    const auto keep = [&message](const std::exception& error) {
        if (message.isNull()) {
            message = QString::fromUtf8(error.what());
        }
    };
    controls::ErrorReporter previous = controls::setErrorReporter(keep);
    try {
        action();
    } catch (const std::exception& error) {
        message = QStringLiteral("escaped the handler: ") + QString::fromUtf8(error.what());
    }
    // The handler refers to the local message, so the previous one must be back before this
    // function returns, after an exception too.
    controls::setErrorReporter(std::move(previous));
    return message;
}

void answerNextMessageBox(QMessageBox::StandardButton answer, SeenDialog* seen)
{
    // Lives on the heap because this function returns before the box appears. It polls until then,
    // so seen must outlive the answer.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        *seen = {true,
                 box->windowTitle(),
                 box->text(),
                 box->icon(),
                 box->defaultButton() != nullptr ? box->defaultButton()->text() : QString(),
                 {},
                 {}};
        for (const QAbstractButton* button : box->buttons()) {
            seen->buttons << button->text();
        }
        seen->buttons.sort();
        seen->sinceAnswered.start();
        if (answer == QMessageBox::Cancel) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            box->button(answer)->click();
        }
    });
    poll->start(10);
}

BeepCounter::BeepCounter()
{
    controls::setBeepHandler([this] { ++m_count; });
}

BeepCounter::~BeepCounter()
{
    // An earlier handler is not put back, so two counters should not overlap.
    controls::setBeepHandler({});
}
