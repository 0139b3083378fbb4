#pragma once

#include <QApplication>

// The application object: owns the message loop and the title, and is the one place where an
// error that escapes an event handler is shown (the default error report). The loop goes on
// afterwards; nothing is rolled back.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // The program file's name without folder, cut at its first ".", all but the first letter
    // in lower case: "sklad" for "/usr/local/bin/sklad".
    static QString titleFor(const QString& programPath);

    bool notify(QObject* receiver, QEvent* event) override;
};
