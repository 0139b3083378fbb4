#pragma once

#include <engine/engineerror.h>

#include <QString>

#include <stdexcept>

namespace dataset {

// Raised by a dataset about itself; the message starts with the dataset's name, "Table1: ...".
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Raised when a field's value cannot be read from text or a field check fails ("Field 'Name' must have a value").
class FieldError : public std::runtime_error {
public:
    explicit FieldError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Text that is not a value of the wanted kind.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// An operation stopped on purpose without a message; error reports show nothing for it.
using engine::SilentAbort;

inline QString messageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace dataset
