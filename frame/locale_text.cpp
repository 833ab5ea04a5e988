/*
 * Passes numbers and box texts between Qt strings and the engine's number routines, with one
 * source of separators so that writing and reading agree.
 */
#include "frame/locale_text.h"

#include <QLocale>

namespace quorvel {

NumberSeparators UserSeparators() {
  // Built on each call, so a later QLocale::setDefault() takes effect at the next conversion.
  const QLocale locale;
  // toStdString() gives UTF-8, so a separator can take several bytes: a no-break space takes two.
  return {locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

QString GeneralText(double value) { return QString::fromStdString(GeneralNumberText(value, UserSeparators())); }
QString StandardNumberText(double value) { return QString::fromStdString(StandardText(value, UserSeparators())); }
QString ScientificNumberText(double value) { return QString::fromStdString(ScientificText(value, UserSeparators())); }
QString SignedText(double value) { return QString::fromStdString(SignedValueText(value, UserSeparators())); }

std::optional<double> ReadNumber(const QString& text) {
  const NumberResult r = TextToNumber(text.toStdString(), UserSeparators());
  if (!r.Ok()) return std::nullopt;
  return r.Value;
}

std::optional<int> ReadWholeNumber(const QString& text) {
  const WholeNumberResult r = TextToWholeNumber(text.toStdString(), UserSeparators());
  if (!r.Ok()) return std::nullopt;
  return r.Value;
}

}  // namespace quorvel
