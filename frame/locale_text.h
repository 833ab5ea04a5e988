#pragma once
// The engine's number texts with the separators of the user's locale (QLocale()).

#include <QString>
#include <optional>

#include "engine/number_text.h"

namespace quorvel {

// Decimal and thousands separators of QLocale() (the default locale, which tests may set).
NumberSeparators UserSeparators();

QString GeneralText(double value);       // general number text: 0.5 -> "0.5"
QString StandardNumberText(double value);  // "Standard": 1,234.50
QString ScientificNumberText(double value);  // "Scientific": 1.23E-03
QString SignedText(double value);        // "+###.00;-###.00"

// Reads a box's text in the user's number syntax; nullopt when it is not a number.
std::optional<double> ReadNumber(const QString& text);
// The same, rounded to a whole number (halves to even); nullopt when not a number or out of range.
std::optional<int> ReadWholeNumber(const QString& text);

}  // namespace quorvel
