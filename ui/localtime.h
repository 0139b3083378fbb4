#pragma once

#include <QString>

#include <string>

// A time the journal or a count gives in UTC, shown in the user's time zone: "04.01.2027 10:15:00".
QString localTime(const std::string& utc);
