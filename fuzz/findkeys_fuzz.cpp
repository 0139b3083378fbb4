// The keys a clerk types into the find and range boxes: an article number is read as a 32-bit
// integer (decimal or hexadecimal) or refused with the field's message, and a name is cut to
// its first ten characters without splitting one.
#include "fuzzinput.h"

#include <dataset/errors.h>
#include <dataset/numberformat.h>
#include <dataset/table.h>

#include <algorithm>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static dataset::Table table(QStringLiteral("Table1"));
    static auto* number = table.addField<dataset::AutoIncField>(QStringLiteral("Number"));
    static auto* name = table.addField<dataset::StringField>(QStringLiteral("Name"), 10);

    FuzzInput input(data, size);
    const QString typed = QString::fromStdString(input.bytes());
    try {
        const engine::Value key = number->keyFor(typed);
        const auto parsed = dataset::parseInteger(typed);
        require(typed.isEmpty() ? engine::isBlank(key)
                                : parsed.has_value() && key == engine::Value(std::int64_t{*parsed}));
    } catch (const dataset::ConvertError& error) {
        require(!dataset::parseInteger(typed).has_value());
        require(QString::fromUtf8(error.what()).startsWith(QLatin1Char('\'') + typed + QLatin1Char('\'')));
    }
    const QString kept = QString::fromStdString(std::get<std::string>(name->keyFor(typed)));
    require(dataset::characterCount(kept) == std::min(dataset::characterCount(typed), 10));
    require(typed.startsWith(kept));
    require(kept.isEmpty() || !kept.back().isHighSurrogate());
    return 0;
}
