/*
 * Turns an exception into the text and the modal box the user sees, by two routes. An error while
 * the program runs shows the bare message, passed through withFullStop. An error that stops
 * start-up shows a longer text put together from the class name, program file, throw address,
 * message and, for four engine codes, a command to run.
 */
#include "errorreport.h"

#include "throwsite.h"

#include <dataset/errors.h>
#include <engine/engineerror.h>
#include <stock/goodsschema.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// The error's class name without its namespace: "EngineError".
QString className(const std::exception& error)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free; when it fails, the mangled name is
    // used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 ? demangled.get() : typeid(error).name());
    // In "engine::EngineError" the last colon is at 7, so the text from 8 on is kept; without a
    // colon, -1 + 1 keeps it all.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QString addFullStopIfMissing(const QString& message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

// What to run when the engine did not find the goods where the alias led: a line of its own
// after the message, empty for any other failure.
QString whatToRun(const std::exception& error)
{
    const auto* engineError = dynamic_cast<const engine::EngineError*>(&error);
    const int code = engineError != nullptr ? engineError->code() : 0;
    if (code != engine::kAliasNotFound && code != engine::kInvalidAlias && code != engine::kDirectoryNotFound
        && code != engine::kTableNotFound) {
        return {};
    }
    return QStringLiteral("\nName the goods' folder: sklad-admin alias %1 DIR")
        .arg(QString::fromLatin1(stock::kDatabaseName));
}

}  // namespace

QString withFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + QLatin1Char('.');
    }
    return message;
}

void showErrorReport(const std::exception& error)
{
    if (dynamic_cast<const dataset::SilentAbort*>(&error) != nullptr) {
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), withFullStop(dataset::messageOf(error)),
                    QMessageBox::Ok);
    // Otherwise Qt guesses the format, and a message that looks like HTML would be rendered as
    // such.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString startupFailureText(const std::exception& error, const QString& programPath, quintptr address)
{
    // One arg() call fills every place in a single pass, so a "%1" inside the message stays as it
    // is. Address 0x1a2b reads "00001A2B".
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4%5")
        .arg(className(error), QFileInfo(programPath).fileName(),
             QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper(),
             addFullStopIfMissing(dataset::messageOf(error)), whatToRun(error));
}

void showStartupFailure(const std::exception& error, const QString& programPath)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    startupFailureText(error, programPath, throwSiteOf(error)), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
