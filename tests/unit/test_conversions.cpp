/*
 * Table-driven tests for the text and number conversions and the GBK codec. StrToInt reads decimal
 * or hexadecimal with several prefixes; hexadecimal wraps to 32 bits. StrToFloat uses a given
 * decimal separator and reports overflow with its own message. FormatFixed3 rounds to three
 * decimals, DateTimeText joins the locale's short date and long time, and ToGbk, FromGbk and
 * FromGbkKeepingBytes convert between text and GBK bytes. Each Try form returns false and leaves
 * its output variable alone; the throwing forms raise ConvertError with the text quoted in the
 * message. The PrintTo overloads make a failing row print as readable text.
 */
#include "common/conversions.h"
#include "common/gbk.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Returns the ConvertError message, or "no error" when nothing is thrown, so a missing throw shows
// up as a mismatch. Any other exception passes through.
std::string ConvertMessage(const std::function<void()>& convert)
{
    try {
        convert();
    } catch (const ConvertError& error) {
        return error.what();
    }
    return "no error";
}

// Each parameter prints as the row of its table, so that a failing row names itself.

// The shortest text that reads back as the value: 0.0005, not 0.00050000000000000001.
std::string Shortest(double value)
{
    char buffer[64];
    // std::to_chars without a format gives the shortest text that reads back as the same double,
    // and the 64-char buffer holds any such text.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

struct IntCase {
    const char* text;
    int value;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.text << "\" -> " << c.value; }

// A text on its own, printed as the UTF-8 it is rather than as escaped bytes.
struct Text {
    // Not explicit: the table lists plain literals.
    Text(const char* text)
        : utf8(text)
    {
    }
    const char* utf8;
};

void PrintTo(const Text& t, std::ostream* os) { *os << '"' << t.utf8 << '"'; }

class StrToIntValid : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntValid, ReadsTheNumber)
{
    const IntCase& c = GetParam();
    // A sentinel the valid rows must overwrite.
    int value = 12345;
    EXPECT_TRUE(TryStrToInt(QString::fromUtf8(c.text), value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(StrToInt(QString::fromUtf8(c.text)), c.value) << c.text;
}

// The sign comes before any prefix, and leading spaces are allowed. Hexadecimal reads 32 unsigned
// bits and keeps the bit pattern, so 0x80000000 gives INT_MIN and $FFFFFFFF gives -1; negating
// INT_MIN wraps back to INT_MIN. Leading zeros do not count against the width: "0x000000010" has
// nine digits but the value 16.
INSTANTIATE_TEST_SUITE_P(Conversions, StrToIntValid, ::testing::Values(
    IntCase{"0", 0}, IntCase{"123", 123}, IntCase{"   42", 42}, IntCase{"+7", 7}, IntCase{"-7", -7},
    IntCase{"007", 7}, IntCase{"2147483647", INT_MAX}, IntCase{"-2147483648", INT_MIN},
    IntCase{"$1F", 31}, IntCase{"x10", 16}, IntCase{"X10", 16}, IntCase{"0x20", 32},
    IntCase{"0X2580", 9600}, IntCase{"0xabcdef", 0xABCDEF}, IntCase{"-$10", -16}, IntCase{" +0x10", 16},
    IntCase{"$7FFFFFFF", INT_MAX}, IntCase{"0x80000000", INT_MIN}, IntCase{"$FFFFFFFF", -1},
    IntCase{"0x000000010", 16}, IntCase{"-0x80000000", INT_MIN}));

class StrToIntInvalid : public ::testing::TestWithParam<Text> {};

TEST_P(StrToIntInvalid, FailsWithTheTextInTheMessage)
{
    const QString text = QString::fromUtf8(GetParam().utf8);
    int value = 12345;
    EXPECT_FALSE(TryStrToInt(text, value));
    EXPECT_EQ(value, 12345) << "a failed conversion leaves the variable alone";
    EXPECT_EQ(ConvertMessage([&] { StrToInt(text); }),
              "'" + std::string(GetParam().utf8) + "' is not a valid integer value");
}

// Rejected: trailing or inner spaces, a sign or prefix with no digits, decimal values outside int
// (hexadecimal does not wrap past 32 bits either), doubled signs, and full-width or CJK numerals.
INSTANTIATE_TEST_SUITE_P(Conversions, StrToIntInvalid, ::testing::Values(
    "", " ", "+", "-", "12 ", "1 2", "- 1", "2147483648", "-2147483649", "99999999999999999999",
    "0x", "$", "x", "0x123456789", "$100000000", "0xG1", "1.5", "1e3", "abc", "十", "１２", "0x 1",
    "--1", "1-"));

struct FloatCase {
    const char* text;
    char separator;
    double value;
};

void PrintTo(const FloatCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" with '" << c.separator << "' -> " << Shortest(c.value);
}

class StrToFloatValid : public ::testing::TestWithParam<FloatCase> {};

TEST_P(StrToFloatValid, ReadsTheNumber)
{
    const FloatCase& c = GetParam();
    double value = -999.0;
    EXPECT_TRUE(TryStrToFloat(QString::fromUtf8(c.text), QChar(c.separator), value)) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    EXPECT_DOUBLE_EQ(StrToFloat(QString::fromUtf8(c.text), QChar(c.separator)), c.value) << c.text;
}

// Spaces are allowed on both sides, unlike for integers. A lone separator, even with a sign or an
// exponent (".", "-.", ".e5"), reads as 0, and 1e-400 underflows to 0 instead of failing.
INSTANTIATE_TEST_SUITE_P(Conversions, StrToFloatValid, ::testing::Values(
    FloatCase{"1.5", '.', 1.5}, FloatCase{"  -2.25  ", '.', -2.25}, FloatCase{"+3", '.', 3.0},
    FloatCase{".", '.', 0.0}, FloatCase{"-.", '.', 0.0}, FloatCase{"5.", '.', 5.0}, FloatCase{".5", '.', 0.5},
    FloatCase{"1e3", '.', 1000.0}, FloatCase{"1.5E-2", '.', 0.015}, FloatCase{"2e+2", '.', 200.0},
    FloatCase{".e5", '.', 0.0}, FloatCase{"0.25", '.', 0.25}, FloatCase{"1,5", ',', 1.5},
    FloatCase{",25", ',', 0.25}, FloatCase{"120.000", '.', 120.0}, FloatCase{"000012.5", '.', 12.5},
    FloatCase{"1e-400", '.', 0.0}, FloatCase{"1.7976931348623157e308", '.', 1.7976931348623157e308},
    FloatCase{"0.000000000000000000000000000001e30", '.', 1.0}));

class StrToFloatInvalid : public ::testing::TestWithParam<FloatCase> {};

TEST_P(StrToFloatInvalid, FailsWithTheTextInTheMessage)
{
    const FloatCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    double value = -999.0;
    EXPECT_FALSE(TryStrToFloat(text, QChar(c.separator), value));
    EXPECT_EQ(value, -999.0);
    EXPECT_EQ(ConvertMessage([&] { StrToFloat(text, QChar(c.separator)); }),
              "'" + std::string(c.text) + "' is not a valid floating point value");
}

// Only the given separator works: "1.5" fails with ',' and "1,5" fails with '.'. An exponent needs
// digits, and inf, nan and hexadecimal are refused.
INSTANTIATE_TEST_SUITE_P(Conversions, StrToFloatInvalid, ::testing::Values(
    FloatCase{"", '.', 0}, FloatCase{" ", '.', 0}, FloatCase{"-", '.', 0}, FloatCase{"e5", '.', 0},
    FloatCase{"1e", '.', 0}, FloatCase{"1e+", '.', 0}, FloatCase{"1.2.3", '.', 0}, FloatCase{"1.2.", '.', 0},
    FloatCase{"1..2", '.', 0}, FloatCase{"abc", '.', 0}, FloatCase{"1 2", '.', 0}, FloatCase{"1.5", ',', 0},
    FloatCase{"0.5", ',', 0}, FloatCase{"1,5", '.', 0}, FloatCase{"+-1", '.', 0}, FloatCase{"1e5.0", '.', 0},
    FloatCase{"inf", '.', 0}, FloatCase{"nan", '.', 0}, FloatCase{"0x10", '.', 0}, FloatCase{"米", '.', 0}));

TEST(Conversions, FloatBeyondDoubleRangeOverflows)
{
    // 1 followed by 400 zeros, that is 1e400.
    const QString manyDigits = QStringLiteral("1") + QString(400, u'0');
    for (const QString& text : {QStringLiteral("1e309"), QStringLiteral("-1e309"), manyDigits,
                                QStringLiteral("1e99999999999999999999"), QStringLiteral("9.9e308")}) {
        double value = -999.0;
        EXPECT_FALSE(TryStrToFloat(text, u'.', value)) << qPrintable(text);
        // The overflow message does not quote the text, unlike the invalid-value message.
        EXPECT_EQ(ConvertMessage([&] { StrToFloat(text, u'.'); }), "Floating point overflow") << qPrintable(text);
    }
}

struct FixedCase {
    double value;
    char separator;
    const char* text;
};

void PrintTo(const FixedCase& c, std::ostream* os)
{
    *os << Shortest(c.value) << " with '" << c.separator << "' -> \"" << c.text << '"';
}

class FormatFixed3Cases : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixed3Cases, Formats)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(FormatFixed3(c.value, QChar(c.separator)), QString::fromUtf8(c.text)) << c.value;
}

// 999.9995 carries into a fourth integer digit, giving "1000.000". 1e20 is written out in full,
// with no exponent.
INSTANTIATE_TEST_SUITE_P(Conversions, FormatFixed3Cases, ::testing::Values(
    FixedCase{0.0, '.', "0.000"}, FixedCase{-0.0, '.', "0.000"}, FixedCase{1.0, '.', "1.000"},
    FixedCase{0.5, '.', "0.500"}, FixedCase{12.3456, '.', "12.346"}, FixedCase{12.3454, '.', "12.345"},
    // Half-way cases round away from zero on the decimal the value stands for.
    FixedCase{1.0005, '.', "1.001"}, FixedCase{0.0005, '.', "0.001"}, FixedCase{2.0015, '.', "2.002"},
    FixedCase{-0.0005, '.', "-0.001"}, FixedCase{999.9995, '.', "1000.000"}, FixedCase{-1.5, '.', "-1.500"},
    // Too small to show: no "-0.000".
    FixedCase{-0.0004, '.', "0.000"}, FixedCase{-0.00001, '.', "0.000"},
    FixedCase{1234567.0, '.', "1234567.000"}, FixedCase{3.14159, ',', "3,142"}, FixedCase{-0.25, ',', "-0,250"},
    FixedCase{1e20, '.', "100000000000000000000.000"}, FixedCase{328.08399, '.', "328.084"}));

TEST(Conversions, DateTimeTextUsesShortDateAndLongTimeWithoutZone)
{
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // Midnight with 500 ms: the expected texts drop the time whenever it reads 00:00:00 to the
    // second, whatever the milliseconds.
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0, 0, 500), Qt::UTC);
    const QDateTime justAfter(QDate(2024, 3, 5), QTime(0, 0, 1), Qt::UTC);
    struct Case {
        const char* locale;
        const char* afternoon;
        const char* midnight;
        const char* justAfter;
    };
    const Case cases[] = {
        {"en_US", "3/5/24 2:07:09 PM", "3/5/24", "3/5/24 12:00:01 AM"},
        {"de_DE", "05.03.24 14:07:09", "05.03.24", "05.03.24 00:00:01"},
        {"zh_CN", "2024/3/5 14:07:09", "2024/3/5", "2024/3/5 00:00:01"},
        {"en_GB", "05/03/2024 14:07:09", "05/03/2024", "05/03/2024 00:00:01"},
    };
    for (const Case& c : cases) {
        const QLocale locale{QString::fromLatin1(c.locale)};
        EXPECT_EQ(DateTimeText(afternoon, locale), QString::fromUtf8(c.afternoon)) << c.locale;
        EXPECT_EQ(DateTimeText(midnight, locale), QString::fromUtf8(c.midnight)) << c.locale;
        EXPECT_EQ(DateTimeText(justAfter, locale), QString::fromUtf8(c.justAfter)) << c.locale;
    }
}

TEST(Conversions, DateTimeTextNeverShowsTheZoneInAnyLocale)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // Runs over every locale Qt knows. With a 14:07:09 time always shown, the text must be the
    // short date, a space, then the time, with no zone name, no brackets left empty by removing
    // it, and no spaces at either end.
    const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        const QString text = DateTimeText(when, locale);
        EXPECT_FALSE(text.contains(u"UTC")) << qPrintable(locale.name()) << " " << qPrintable(text);
        EXPECT_FALSE(text.contains(u"()") || text.contains(u"[]")) << qPrintable(locale.name());
        EXPECT_EQ(text, text.trimmed()) << qPrintable(locale.name());
        EXPECT_TRUE(text.startsWith(locale.toString(when.date(), QLocale::ShortFormat) + u' '))
            << qPrintable(locale.name());
    }
}

TEST(Conversions, LocaleDecimalSeparatorIsTheSystemLocales)
{
    EXPECT_EQ(LocaleDecimalSeparator(), QLocale::system().decimalPoint().front());
}

TEST(Gbk, ConvertsChineseBothWays)
{
    struct Case {
        const char* text;
        QByteArray gbk;
    };
    // ASCII passes through unchanged, and empty stays empty both ways.
    const Case cases[] = {
        {"英尺", QByteArray("\xD3\xA2\xB3\xDF")},
        {"毫米", QByteArray("\xBA\xC1\xC3\xD7")},
        {"米", QByteArray("\xC3\xD7")},
        {"Com3", QByteArray("Com3")},
        {"DD.DDD(TT.TTT)", QByteArray("DD.DDD(TT.TTT)")},
        {"激光测距模块 V2.1", QByteArray("\xBC\xA4\xB9\xE2\xB2\xE2\xBE\xE0\xC4\xA3\xBF\xE9 V2.1")},
        {"", QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToGbk(QString::fromUtf8(c.text)), c.gbk) << c.text;
        EXPECT_EQ(FromGbk(c.gbk), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(Gbk, BrokenInputIsReplacedForShowingOrKeptForWritingBack)
{
    const QChar replacement(0xFFFD);
    // A lead byte with no valid byte after it, or a byte that starts no character, turns into one
    // U+FFFD each, and the ASCII around it is kept.
    EXPECT_EQ(FromGbk(QByteArray("\x81")), QString(replacement));
    EXPECT_EQ(FromGbk(QByteArray("A\xC3")), QStringLiteral("A") + replacement);
    EXPECT_EQ(FromGbk(QByteArray("\xFF" "ab")), replacement + QStringLiteral("ab"));
    EXPECT_EQ(FromGbk(QByteArray("\xC3\xD7\x81 x")), QStringLiteral("米") + replacement + QStringLiteral(" x"));
    // A character GBK cannot hold becomes a single '?'.
    EXPECT_EQ(ToGbk(QStringLiteral("a😀b")), QByteArray("a?b"));
    // After a lone surrogate, the next character still encodes; its last byte is checked.
    EXPECT_EQ(ToGbk(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("米")).back(), '\xD7');

    // Every pair of bytes once: whatever comes in converts, and what converts goes back unchanged.
    QByteArray all;
    // All 65536 two-byte combinations, 128 KiB in all.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            all.append(char(first));
            all.append(char(second));
        }
    }
    const QString text = FromGbk(all);
    EXPECT_FALSE(text.isEmpty());
    // Once the replacement characters are removed, the rest must round-trip unchanged.
    const QString clean = QString(text).remove(replacement);
    EXPECT_EQ(FromGbk(ToGbk(clean)), clean);

    // Kept bytes: each byte that starts no character stands for itself.
    EXPECT_EQ(FromGbkKeepingBytes(QByteArray("DD.\xFF\x80" "DDD")),
              QStringLiteral("DD.") + QChar(0xF7FF) + QChar(0x20AC) + QStringLiteral("DDD"));
    // A truncated lead byte at the end is kept too, here as U+F7C3, and the space after 0x81 stays
    // a space.
    EXPECT_EQ(FromGbkKeepingBytes(QByteArray("\xC3\xD7\x81 \xC3")),
              QStringLiteral("米") + QChar(0xF781) + QStringLiteral(" ") + QChar(0xF7C3));
    const QString kept = FromGbkKeepingBytes(all);
    // Equal lengths: each replacement character stands for exactly one kept byte.
    EXPECT_EQ(FromGbk(all).size(), kept.size());

    // Text can be typed or pasted: no character of it becomes a raw byte, a kept one included.
    EXPECT_EQ(ToGbk(QString(QChar(0xF70A)) + QChar(0xF741) + QChar(0xF781) + QChar(0xF7FF) + QStringLiteral("米")),
              QByteArray("????\xC3\xD7"));
    EXPECT_EQ(FromGbk(ToGbk(kept)).count(replacement), 0) << "every byte written is GBK";
}

}  // namespace
