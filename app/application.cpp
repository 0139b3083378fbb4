#include "application.h"

#include "errorreport.h"

#include <controls/errorreporting.h>
#include <dataset/regionalsettings.h>

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

#include <langinfo.h>

#include <clocale>
#include <cstring>

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // Window titles reach the desktop (window list, taskbar) also in the locale's character set,
    // which under a plain "C" locale cannot hold Cyrillic: characters are UTF-8 whatever the
    // locale says. Number formats still follow LC_NUMERIC and LC_MONETARY.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    setApplicationName(titleFor(QString::fromLocal8Bit(argv[0])));
    setQuitOnLastWindowClosed(true);
    // QApplication has set the C library's locale to the user's; read the number formats once.
    dataset::RegionalSettings::setSystem(dataset::RegionalSettings::fromLocale());
    controls::setErrorReporter(showErrorReport);
    engine::setLockWaiter(&m_lockWait);
    installQtTexts();
}

void Application::installQtTexts()
{
    if (m_qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(&m_qtTexts);
    }
}

Application::~Application()
{
    engine::setLockWaiter(nullptr);
}

QString Application::titleFor(const QString& programPath)
{
    QString title = QFileInfo(programPath).fileName();
    title = title.left(title.indexOf(QLatin1Char('.')) < 0 ? title.size() : title.indexOf(QLatin1Char('.')));
    return title.left(1) + title.mid(1).toLower();
}
