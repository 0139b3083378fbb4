/*
 * Prepares the goods and the window under one try, then runs the event loop.
 */
#include "application.h"
#include "errorreport.h"

#include <engine/session.h>
#include <stock/demogoods.h>
#include <ui/unit1.h>

#include <memory>

int main(int argc, char** argv)
{
    Application application(argc, argv);
    // Declared after the application and so destroyed before it: widgets must not outlive
    // QApplication.
    std::unique_ptr<TForm1> window;
    try {
        stock::provideDemoGoodsOnFirstStart(engine::standardSession());
        window = std::make_unique<TForm1>();
    } catch (const std::exception& error) {
        showStartupFailure(error, QCoreApplication::applicationFilePath());
        return 1;
    }
    window->show();
    return application.exec();
}
