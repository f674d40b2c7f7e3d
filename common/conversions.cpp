/*
 * Parses integers (decimal, or hexadecimal after "$", "x" or "0x") and floating-point numbers that
 * use a separator the caller names. Each parser has a bool-returning Try form and a form that
 * throws ConvertError. FormatFixed3 shows a value with three decimals, rounded half away from
 * zero. Both parsers start with SkipBlanksAndSign, but only the float parser accepts trailing
 * blanks. ParseFloat tells overflow apart from bad syntax, so StrToFloat can throw a separate
 * message for it. DateTimeText joins a short date with the locale's long time form after taking
 * the time zone out of it.
 */
#include "common/conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Only ASCII 0 to 9 count; digits from other scripts make the text invalid.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int HexValue(QChar c)
{
    if (IsDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

[[noreturn]] void ThrowInvalidInteger(const QString& text)
{
    throw ConvertError("'" + Utf8(text) + "' is not a valid integer value");
}

[[noreturn]] void ThrowInvalidFloat(const QString& text)
{
    throw ConvertError("'" + Utf8(text) + "' is not a valid floating point value");
}

// Both conversions start alike: blanks, then an optional sign. Returns where the number starts.
qsizetype SkipBlanksAndSign(const QString& text, bool& negative)
{
    // Only U+0020 counts as a blank here, so a leading tab makes the text invalid.
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    negative = false;
    // At most one sign is taken, so "+-5" fails when the digit loop reaches the '-'.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    return i;
}

enum class FloatResult { Ok, Invalid, Overflow };

FloatResult ParseFloat(const QString& text, QChar separator, double& value)
{
    const qsizetype n = text.size();
    bool negative = false;
    qsizetype i = SkipBlanksAndSign(text, negative);

    // Mantissa digits are gathered without the separator; `pointAt` counts the digits before it.
    std::string digits;
    qsizetype pointAt = -1;
    bool sawMantissa = false;
    // For example "12,5" with ',' as separator gives digits "125" and pointAt 2. A second
    // separator ends this loop, and the text is then refused by the i != n check.
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            digits.push_back(char(c.unicode()));
            sawMantissa = true;
        } else if (c == separator && pointAt < 0) {
            pointAt = qsizetype(digits.size());
            sawMantissa = true;
        } else {
            break;
        }
    }
    // An empty text or a lone sign has no mantissa and is invalid.
    if (!sawMantissa)
        return FloatResult::Invalid;

    // Saturated: an absurd exponent still decides between overflow and zero.
    constexpr long long kExponentLimit = 1'000'000'000;
    // The exponent saturates at 1e9, so "1e99999999999" still overflows and "1e-99999999999" still
    // becomes zero, without the long long itself overflowing.
    long long exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        // An "e" without exponent digits, as in "1e" or "1e+", is invalid.
        if (i >= n || !IsDigit(text[i]))
            return FloatResult::Invalid;
        for (; i < n && IsDigit(text[i]); ++i)
            exponent = std::min(kExponentLimit, exponent * 10 + (text[i].unicode() - u'0'));
        if (negativeExponent)
            exponent = -exponent;
    }
    // Trailing blanks are allowed; any other character left over makes the text invalid.
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return FloatResult::Invalid;

    const qsizetype intDigits = pointAt < 0 ? qsizetype(digits.size()) : pointAt;
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    // Zero digits give a signed zero whatever the exponent, so from_chars is never handed an empty
    // mantissa.
    if (firstNonZero == std::string::npos) {
        value = negative ? -0.0 : 0.0;
        return FloatResult::Ok;
    }

    // digits[firstNonZero] stands at 10^magnitude.
    const long long magnitude = (long long)intDigits - 1 - (long long)firstNonZero + exponent;
    // The normalized text always uses '.', whatever separator the caller gave, and carries no
    // leading zeros, so from_chars sees one fixed form.
    std::string normalized = "0." + digits.substr(firstNonZero) + "e";
    normalized += std::to_string(magnitude + 1);

    double parsed = 0.0;
    const char* begin = normalized.data();
    const char* end = begin + normalized.size();
    const auto [ptr, ec] = std::from_chars(begin, end, parsed, std::chars_format::general);
    // Out of range with a positive magnitude is overflow; otherwise the value was too small and
    // reads as zero.
    if (ec == std::errc::result_out_of_range) {
        if (magnitude > 0)
            return FloatResult::Overflow;
        parsed = 0.0;  // underflow reads as zero
    } else if (ec != std::errc() || ptr != end) {
        return FloatResult::Invalid;
    }
    if (std::isinf(parsed))
        return FloatResult::Overflow;
    value = negative ? -parsed : parsed;
    return FloatResult::Ok;
}

}  // namespace

bool TryStrToInt(const QString& text, int& value, HexDigits hexDigits)
{
    const qsizetype n = text.size();
    bool negative = false;
    qsizetype i = SkipBlanksAndSign(text, negative);

    bool hex = false;
    // The sign comes before the prefix, as in "-$10" or "-0x10".
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Text that holds only blanks, a sign or a hex prefix is refused.
    if (i >= n)
        return false;

    if (hex) {
        if (hexDigits == HexDigits::AtMostEight && n - i > 8)
            return false;
        // A 32-bit pattern: a ninth significant digit never fits.
        std::uint32_t pattern = 0;
        for (; i < n; ++i) {
            const int digit = HexValue(text[i]);
            // The check comes before the shift. Once the top four bits are in use, another digit
            // would push them out: "100000000" (nine digits) fails at its ninth digit, while
            // leading zeros beyond eight pass unless AtMostEight refuses them by count.
            if (digit < 0 || (pattern >> 28) != 0)
                return false;
            pattern = (pattern << 4) | std::uint32_t(digit);
        }
        // Negation works on the 32-bit pattern, so "-$1" and "$FFFFFFFF" both give -1 and
        // "$80000000" gives INT_MIN.
        if (negative)
            pattern = 0u - pattern;
        value = int(pattern);
        return true;
    }

    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            return false;
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        // Allows up to 2^31 so that "-2147483648" fits. Checking after every digit keeps the int64
        // far from overflow.
        if (magnitude > std::int64_t(INT32_MAX) + 1)
            return false;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    // A positive 2147483648 is refused here.
    if (signedValue > INT32_MAX)
        return false;
    value = int(signedValue);
    return true;
}

int StrToInt(const QString& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        ThrowInvalidInteger(text);
    return value;
}

bool TryStrToFloat(const QString& text, QChar decimalSeparator, double& value)
{
    double parsed = 0.0;
    if (ParseFloat(text, decimalSeparator, parsed) != FloatResult::Ok)
        return false;
    // On failure value keeps what it held before.
    value = parsed;
    return true;
}

double StrToFloat(const QString& text, QChar decimalSeparator)
{
    double value = 0.0;
    // Overflow gets its own message; invalid text falls through to the throw after the switch.
    switch (ParseFloat(text, decimalSeparator, value)) {
    case FloatResult::Ok:
        return value;
    case FloatResult::Overflow:
        throw ConvertError("Floating point overflow");
    case FloatResult::Invalid:
        break;
    }
    ThrowInvalidFloat(text);
}

QString FormatFixed3(double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    // Rounding works on the shortest decimal that reads back as the value, half away from zero, so
    // 1.0005 shows as 1.001 as a person reading the number expects, not as its binary neighbour.
    char buffer[400];
    // With no precision given, to_chars writes the shortest fixed form that reads back as the same
    // value. The 400-byte buffer holds the largest double, which has 309 integer digits.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                         std::chars_format::fixed);
    if (ec != std::errc())
        return QString();
    std::string text(buffer, end);
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text.push_back('.');
    }
    // Appending three zeros makes sure at least three fraction digits exist, e.g. "2" becomes
    // "2.000".
    text.append(3, '0');
    // Only the fourth fraction digit decides. 1.0005 becomes "1.0005000", where the digit '5'
    // rounds up to 1.001, while 1.00049 rounds down.
    const bool roundUp = text.size() > point + 4 && text[point + 4] >= '5';
    std::string intPart = text.substr(0, point);
    std::string fracPart = text.substr(point + 1, 3);
    if (roundUp) {
        std::string all = intPart + fracPart;
        int k = int(all.size()) - 1;
        // Carries through nines: 9.9996 turns "9999" into "0000" with nothing left to increment,
        // so a '1' is put in front, giving "10" and "000".
        while (k >= 0 && all[k] == '9') {
            all[k] = '0';
            --k;
        }
        if (k >= 0)
            ++all[k];
        else
            all.insert(all.begin(), '1');
        intPart = all.substr(0, all.size() - 3);
        fracPart = all.substr(all.size() - 3);
    }
    // No "-0.000": a negative value too small to show reads as plain zero.
    const bool zero = intPart.find_first_not_of('0') == std::string::npos
        && fracPart.find_first_not_of('0') == std::string::npos;
    QString result;
    if (value < 0 && !zero)
        result += u'-';
    result += QString::fromLatin1(intPart.data(), qsizetype(intPart.size()));
    result += decimalSeparator;
    result += QString::fromLatin1(fracPart.data(), qsizetype(fracPart.size()));
    return result;
}

QChar LocaleDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    // Falls back to '.' when the locale gives no decimal point; only the first character of a
    // longer one is used.
    return point.isEmpty() ? QChar(u'.') : point.front();
}

namespace {

// No-break and narrow no-break spaces count too, because locale time formats may put them around
// the zone.
bool IsBlank(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); }

// Qt's long time form carries the time zone ("t", sometimes in brackets or after a comma); the
// console shows hours, minutes and seconds only.
QString WithoutTimeZone(const QString& format)
{
    QString result = format;
    qsizetype i = 0;
    bool quoted = false;
    while (i < result.size()) {
        const QChar c = result[i];
        // Quoted literal text is kept as it is; a 't' inside quotes is not a zone.
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || c != u't') {
            ++i;
            continue;
        }
        qsizetype from = i;
        qsizetype to = i;
        while (to < result.size() && result[to] == u't')
            ++to;
        // Takes a surrounding "(...)" or "[...]" away with the zone.
        if (from > 0 && to < result.size()
            && ((result[from - 1] == u'(' && result[to] == u')')
                || (result[from - 1] == u'[' && result[to] == u']'))) {
            --from;
            ++to;
        }
        bool blankBefore = false;
        bool blankAfter = false;
        while (from > 0 && IsBlank(result[from - 1])) {
            --from;
            blankBefore = true;
        }
        // A comma before the zone goes too, together with the blanks before it.
        if (from > 0 && result[from - 1] == u',') {
            --from;
            while (from > 0 && IsBlank(result[from - 1]))
                --from;
        }
        while (to < result.size() && IsBlank(result[to])) {
            ++to;
            blankAfter = true;
        }
        // A single space stays only when the zone sat between other parts and had blanks beside
        // it: "HH:mm:ss [t] AP" becomes "HH:mm:ss AP", and "HH:mm:ss, t" becomes "HH:mm:ss".
        const bool between = from > 0 && to < result.size();
        const QString filler = between && (blankBefore || blankAfter) ? QStringLiteral(" ") : QString();
        result.replace(from, to - from, filler);
        i = from + filler.size();
    }
    return result.trimmed();
}

}  // namespace

QString DateTimeText(const QDateTime& when, const QLocale& locale)
{
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime time = when.time();
    // A time of exactly 00:00:00 shows as the date alone; milliseconds are not looked at.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + u' ' + locale.toString(time, WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}
