// The number and currency texts: any text is read or refused without harm, and every value
// shown reads back as the value shown, under Russian and English conventions.
#include "fuzzinput.h"

#include <dataset/numberformat.h>

#include <cmath>
#include <cstdlib>

namespace {

using dataset::RegionalSettings;

RegionalSettings russian()
{
    RegionalSettings settings;
    settings.decimalSeparator = QLatin1Char(',');
    settings.thousandSeparator = QString(QChar(0x00A0));
    settings.currencySymbol = QStringLiteral("₽");
    settings.currencyFormat = 3;
    settings.negCurrencyFormat = 8;
    return settings;
}

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A shown text reads back, and shows again as the same text.
void readsBack(const QString& shown, const RegionalSettings& settings, int decimals)
{
    const auto read = dataset::parseFloat(shown, settings);
    require(read.has_value());
    const QString again =
        decimals < 0 ? dataset::formatGeneral(*read, settings) : dataset::formatFixed(*read, decimals, settings);
    require(again == shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const RegionalSettings conventions[] = {RegionalSettings{}, russian()};
    const RegionalSettings& settings = conventions[input.byte() % 2];
    const double value = input.number();
    const QString typed = QString::fromStdString(input.bytes());

    if (std::isfinite(value)) {
        readsBack(dataset::formatGeneral(value, settings), settings, -1);
        readsBack(dataset::formatFixed(value, settings.currencyDecimals, settings), settings,
                  settings.currencyDecimals);
        require(!dataset::formatCurrency(value, settings).isEmpty());
    }
    if (const auto read = dataset::parseFloat(typed, settings)) {
        require(std::isfinite(*read));
        readsBack(dataset::formatGeneral(*read, settings), settings, -1);
    }
    if (const auto tenThousandths = dataset::parseCurrency(typed, settings)) {
        require(dataset::parseFloat(typed, settings).has_value());
    }
    return 0;
}
