#pragma once
// Text conversions shared by both programs. The messages are shown to the user as they stand.
#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <stdexcept>

// A text that does not convert; what() holds the message for the error box (UTF-8).
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Signed 32-bit integer: leading blanks, optional sign, decimal digits or hexadecimal digits after
// "$", "x", "X", "0x" or "0X" (up to eight significant ones, taken as a 32-bit pattern); nothing may
// follow. Throws ConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);

// Settings files allow eight hexadecimal digits at most, leading zeros counted; entered texts do not
// count leading zeros.
enum class HexDigits { LeadingZerosFree, AtMostEight };
bool TryStrToInt(const QString& text, int& value, HexDigits hexDigits = HexDigits::LeadingZerosFree);

// 64-bit float with the given decimal separator: blanks, sign, digits holding at most one separator,
// optional exponent, blanks; a lone separator reads as 0.
// Throws ConvertError "'<text>' is not a valid floating point value", or "Floating point overflow"
// when the value lies beyond the range of a double.
double StrToFloat(const QString& text, QChar decimalSeparator);
bool TryStrToFloat(const QString& text, QChar decimalSeparator, double& value);

// The "0.000" form: at least one integer digit, three decimals, rounded, minus sign when negative.
QString FormatFixed3(double value, QChar decimalSeparator);

// The user's decimal separator (system locale).
QChar LocaleDecimalSeparator();

// Short date of the locale, then, unless the time is exactly 00:00:00, a blank and hh:mm:ss in the
// locale's long time form without its time zone.
QString DateTimeText(const QDateTime& when, const QLocale& locale);
