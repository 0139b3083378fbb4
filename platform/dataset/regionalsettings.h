#pragma once

#include <QChar>
#include <QString>

namespace dataset {

// The user's number and currency conventions, read once from the C library's locale
// (LC_NUMERIC and LC_MONETARY) when the program starts. Every displayed or typed number
// goes through one RegionalSettings object so that the whole program agrees.
struct RegionalSettings {
    QChar decimalSeparator = QLatin1Char('.');
    QString thousandSeparator = QStringLiteral(",");  // empty: no grouping
    QString currencySymbol = QStringLiteral("$");
    // Placement of the symbol for positive amounts: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int currencyFormat = 0;
    // Placement of symbol and minus sign for negative amounts, the classic sixteen patterns:
    // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
    // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    int negCurrencyFormat = 1;
    int currencyDecimals = 2;

    // Conventions of the locale currently set in the C library (after setlocale(LC_ALL, "")).
    static RegionalSettings fromLocale();

    // The settings the program uses: read from the locale on first use, then kept.
    static const RegionalSettings& system();
    // Replaces the program's settings (tests, and start-up after the locale is set).
    static void setSystem(const RegionalSettings& settings);
};

}  // namespace dataset
