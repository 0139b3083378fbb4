#pragma once

#include <QValidator>

#include <functional>

namespace dataset {
class Field;
}

namespace controls {

// Refuses any text that does not fit the field an editor shows (typed or pasted): a character
// the field does not take, or more characters than it holds.
class FieldValidator : public QValidator {
public:
    using FieldOf = std::function<const dataset::Field*()>;

    FieldValidator(QObject* parent, FieldOf field) : QValidator(parent), m_field(std::move(field)) {}

    State validate(QString& text, int& position) const override;

private:
    FieldOf m_field;
};

}  // namespace controls
