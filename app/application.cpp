#include "application.h"

#include "errorreport.h"

#include <controls/errorreporting.h>
#include <dataset/regionalsettings.h>

#include <QFileInfo>

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(titleFor(QString::fromLocal8Bit(argv[0])));
    setQuitOnLastWindowClosed(true);
    // QApplication has set the C library's locale to the user's; read the number formats once.
    dataset::RegionalSettings::setSystem(dataset::RegionalSettings::fromLocale());
    controls::setErrorReporter(showErrorReport);
    engine::setLockWaiter(&m_lockWait);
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
