#pragma once

#include <controls/lockwaitdialog.h>

#include <QApplication>
#include <QTranslator>

// The application object: owns the message loop and the title, and installs the default error
// report, the box that shows an error no command handled (the handlers hand such errors to it;
// the loop goes on afterwards and nothing is rolled back), and the way a save waits for another
// program's lock. Qt's own dialogs (files, printing) speak Russian as the window does, where
// Qt's Russian texts are installed.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // The program file's name without folder, cut at its first ".", all but the first letter
    // in lower case: "sklad" for "/usr/local/bin/sklad".
    static QString titleFor(const QString& programPath);

private:
    void installQtTexts();

    controls::LockWaitDialog m_lockWait;
    QTranslator m_qtTexts;
};
