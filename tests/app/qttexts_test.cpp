// Qt's own dialogs in the program speak Russian as the window does, while the few buttons whose
// texts the window's definition names keep them.
#include <application.h>

#include <controls/feedback.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <string>

namespace {

Application& program()
{
    static int argc = 1;
    static char name[] = "sklad";
    static char* argv[] = {name, nullptr};
    static Application application(argc, argv);
    return application;
}

// The buttons' texts in alphabetical order, "|" between them.
std::string buttonTexts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (const QAbstractButton* button : buttons) {
        texts << button->text();
    }
    texts.sort();
    return texts.join(QLatin1Char('|')).toStdString();
}

// The texts of the buttons of the first message box shown while `show` runs; the box is
// answered with Esc.
std::string buttonsOfTheBoxShownBy(const std::function<void()>& show)
{
    std::string seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = buttonTexts(box->buttons());
            box->reject();
        }
    });
    poll.start(10);
    show();
    return seen;
}

}  // namespace

TEST(QtTexts, theFileDialogSpeaksRussian)
{
    program();
    QFileDialog dialog(nullptr, QStringLiteral("Приход из файла"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttonTexts(buttons->buttons()), "&Открыть|Отмена");
}

TEST(QtTexts, theDeleteQuestionKeepsItsOwnButtons)
{
    program();
    EXPECT_EQ(buttonsOfTheBoxShownBy([] { controls::confirmDelete(nullptr); }), "Cancel|OK");
}
