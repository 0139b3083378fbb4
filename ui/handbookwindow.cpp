#include "handbookwindow.h"

#include "closebutton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>

// A dialog for Esc, framed as an ordinary window that can be maximised beside the main one.
HandbookWindow::HandbookWindow(QWidget* parent) : QDialog(parent, Qt::Window), m_text(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HandbookWindow"));
    setWindowTitle(QStringLiteral("Руководство"));
    m_text->setObjectName(QStringLiteral("HandbookText"));
    m_text->setAccessibleName(QStringLiteral("Руководство"));
    m_text->setOpenExternalLinks(true);
    QFile handbook(handbookPath());
    if (handbook.open(QIODevice::ReadOnly)) {
        // Its pictures lie in images/ beside it, installed and in the repository alike.
        m_text->setSearchPaths({QFileInfo(handbook).absolutePath()});
        m_text->setMarkdown(QString::fromUtf8(handbook.readAll()));
    } else {
        m_text->setPlainText(QStringLiteral("Руководство не найдено: файл guide.ru.md ставится вместе с программой."));
    }
    layOutWithCloseButton(this, m_text);
    resize(640, 560);
}

// The installed file is looked for beside the program's own folder, so that a package installed
// under another prefix finds its handbook too.
QString HandbookWindow::handbookPath()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString candidates[] = {
        programDir.absoluteFilePath(QStringLiteral(SKLAD_HANDBOOK_FROM_PROGRAM)),
        QStringLiteral(SKLAD_REPOSITORY_HANDBOOK),
    };
    for (const QString& candidate : candidates) {
        if (QFile::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}
