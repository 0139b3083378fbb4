/*
 * Reformats ISO time text in local time; unreadable text comes out empty.
 */
#include "localtime.h"

#include <QDateTime>

QString localTime(const std::string& utc)
{
    return QDateTime::fromString(QString::fromStdString(utc), Qt::ISODateWithMs)
        .toLocalTime()
        .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}
