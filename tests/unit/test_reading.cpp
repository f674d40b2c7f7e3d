/*
 * Table-driven tests pin down the pure helpers behind a ranging reading. They cover parsing a
 * reply packet into metres, scaling and offsetting that into a value and its text, reply-time
 * arithmetic, log-entry forms, alarm and failure lines, the out-of-window counter and chart point
 * placement. Each parameterised suite pairs a case struct with a PrintTo overload, so a failing
 * case prints its inputs, and names each generated test after the case's name field. The window
 * suite threads one abnormal counter through a run of readings, so its results depend on call
 * order.
 */
#include "ranging/reading.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Decimal separators passed in as the locale's separator; the parser and formatters are expected
// to accept and write only the one they are given.
const QChar kDot = QLatin1Char('.');
const QChar kComma = QLatin1Char(',');

// One reply packet. The tests expect the number between the colon and the trailing 'm' to be read
// with the given separator, and 0.0 for anything that does not parse as a whole.
struct DistanceCase {
    const char* name;
    QByteArray packet;
    QChar separator;
    double expected;
};

// gtest finds this overload by argument-dependent lookup in this namespace, so a failure shows the
// case name, packet and separator instead of raw struct bytes.
void PrintTo(const DistanceCase& c, std::ostream* os)
{
    *os << c.name << ": " << ::testing::PrintToString(c.packet.toStdString()) << " with separator '"
        << QString(c.separator).toStdString() << "'";
}

class ParseDistanceTable : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(ParseDistanceTable, ReadsMetresOrZero)
{
    const auto& c = GetParam();
    // EXPECT_DOUBLE_EQ allows a few ulps, so 12.345 parsed from text compares equal to the
    // literal.
    EXPECT_DOUBLE_EQ(ParseDistance(c.packet, c.separator), c.expected);
}

// With ',' as separator the '.' in "12.345" is refused and the reply reads as 0, not 12. A missing
// colon, a missing unit mark, a second point, a lone separator, and 1e999 (beyond double range)
// all read as 0 rather than a partial or infinite value.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParseDistanceTable,
    ::testing::Values(
        DistanceCase{"plain", "D: 12.345m\r\n", kDot, 12.345},
        DistanceCase{"noBlanks", "F:0.5m\r\n", kDot, 0.5},
        DistanceCase{"exponent", "M: 1.5e1m\r\n", kDot, 15.0},
        DistanceCase{"negative", "D: -0.25m\r\n", kDot, -0.25},
        DistanceCase{"commaLocaleReadsZero", "D: 12.345m\r\n", kComma, 0.0},
        DistanceCase{"commaReplyOnCommaLocale", "D: 1,5m\r\n", kComma, 1.5},
        DistanceCase{"empty", "D:m\r\n", kDot, 0.0},
        DistanceCase{"garbled", "D: 1.2.3m\r\n", kDot, 0.0},
        DistanceCase{"noColonKeepsLetter", "D 2.5m\r\n", kDot, 0.0},
        DistanceCase{"noUnitMark", "D: 2.5\r\n", kDot, 0.0},
        DistanceCase{"highBytes", "D: \xb2\xe2m\r\n", kDot, 0.0},
        DistanceCase{"loneSeparator", "D: .m\r\n", kDot, 0.0},
        DistanceCase{"overflow", "D: 1e999m\r\n", kDot, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// One conversion: value is expected to be distance × factor + offset, and text is that value with
// three decimals, the separator and a unit chosen from the factor.
struct UnitCase {
    const char* name;
    double distance;
    double factor;
    double offset;
    QChar separator;
    double value;
    QString text;
};

void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.distance << " m, factor " << c.factor << ", offset " << c.offset << ", separator '"
        << QString(c.separator).toStdString() << "'";
}

class MakeReadingTable : public ::testing::TestWithParam<UnitCase> {};

TEST_P(MakeReadingTable, ScalesThenAddsOffset)
{
    const auto& c = GetParam();
    const Reading r = MakeReading(c.distance, c.factor, c.offset, c.separator);
    EXPECT_DOUBLE_EQ(r.value, c.value);
    EXPECT_EQ(r.text, c.text);
}

// Factor 1 gives "m", 1000 gives "mm", and any other factor, 0 included, gives "ft". The offset is
// added after scaling, so it is in the target unit: 1.0 × 3.28084 + 1.0 = 4.28084, shown as
// "4.281ft", and factor 0 leaves the offset alone.
INSTANTIATE_TEST_SUITE_P(
    Units, MakeReadingTable,
    ::testing::Values(
        UnitCase{"metres", 12.3456, 1.0, 0.0, kDot, 12.3456, "12.346m"},
        UnitCase{"metresWithOffset", 1.0, 1.0, 0.25, kDot, 1.25, "1.250m"},
        UnitCase{"feetOffsetInFeet", 1.0, 3.28084, 1.0, kDot, 4.28084, "4.281ft"},
        UnitCase{"millimetres", 1.5, 1000.0, 0.0, kDot, 1500.0, "1500.000mm"},
        UnitCase{"millimetresOffset", 0.002, 1000.0, -1.0, kDot, 1.0, "1.000mm"},
        UnitCase{"beforeSettingsOffsetAloneInFeet", 7.0, 0.0, 0.5, kDot, 0.5, "0.500ft"},
        UnitCase{"anyOtherFactorIsFeet", 1.0, 2.0, 0.0, kDot, 2.0, "2.000ft"},
        UnitCase{"negative", 0.0, 1.0, -0.25, kDot, -0.25, "-0.250m"},
        UnitCase{"smallLeadingZero", 0.007, 1.0, 0.0, kDot, 0.007, "0.007m"},
        UnitCase{"commaLocale", 2.5, 1.0, 0.0, kComma, 2.5, "2,500m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyTime, SignedMillisecondsWithoutNarrowing)
{
    // ReplySeconds takes two millisecond counts and returns (first − second) / 1000, keeping the
    // sign.
    EXPECT_DOUBLE_EQ(ReplySeconds(1500, 1000), 0.5);
    EXPECT_DOUBLE_EQ(ReplySeconds(1000, 1500), -0.5);
    // Past the 32-bit range the difference stays exact.
    EXPECT_DOUBLE_EQ(ReplySeconds(5'000'000'250LL, 4'999'999'000LL), 1.25);
    // 0x1'0000'0010 − 0xFFFF'FFF0 is 32 ms across the 2^32 boundary, read as 0.032 s.
    EXPECT_DOUBLE_EQ(ReplySeconds(0x1'0000'0010LL, 0xFFFF'FFF0LL), 0.032);
    // Reply time text has three decimals, the given separator and an 's' suffix.
    EXPECT_EQ(ReplyTimeText(0.032, kDot), "0.032s");
    EXPECT_EQ(ReplyTimeText(12.0, kComma), "12,000s");
}

// Only the exact forms "DD.DDD" and "DD.DDD(TT.TTT)" are recognised. Any other format string,
// including empty, lower case or one with a trailing blank, falls back to the count form, and
// every entry ends in one blank.
struct LogCase {
    const char* name;
    QString format;
    QString expected;
};

void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.name << ": format " << ::testing::PrintToString(c.format.toStdString());
}

class LogEntryTable : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogEntryTable, ChoosesTheFormExactly)
{
    const auto& c = GetParam();
    // The reading, time and count 17 are fixed, so only the format decides the output.
    EXPECT_EQ(LogEntry(c.format, "1.234m", "0.120s", 17), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LogEntryTable,
    ::testing::Values(
        LogCase{"reading", "DD.DDD", "1.234m "},
        LogCase{"readingAndTime", "DD.DDD(TT.TTT)", "1.234m(0.120s) "},
        LogCase{"count", "DD.DDD(NNNN)", "1.234m(17) "},
        LogCase{"emptyIsCount", "", "1.234m(17) "},
        LogCase{"trailingBlankIsCount", "DD.DDD ", "1.234m(17) "},
        LogCase{"caseMattersIsCount", "dd.ddd", "1.234m(17) "},
        LogCase{"typedTextIsCount", "whatever", "1.234m(17) "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageLines, AlarmAndFailureTexts)
{
    // Alarm line: timestamp, " - ", the count, then the fixed message. Failure line: timestamp,
    // three blanks, then its message.
    EXPECT_EQ(AlarmLine("2026/12/17 10:20:30", 42), QStringLiteral("2026/12/17 10:20:30 - 42 检测到异常！"));
    EXPECT_EQ(FailureLine("2026/12/17"), QStringLiteral("2026/12/17   测量失败！"));
}

struct WindowCase {
    const char* name;
    bool guardOn;
    double max;
    double min;
    int trigger;
    std::vector<double> readings;
    std::vector<WindowResult> results;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name << ": guard " << (c.guardOn ? "on" : "off") << ", window " << c.min << " to " << c.max
        << ", trigger " << c.trigger << ", readings " << ::testing::PrintToString(c.readings);
}

class CheckWindowTable : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CheckWindowTable, CountsConsecutiveReadingsOutside)
{
    const auto& c = GetParam();
    // The counter starts at zero and is passed by reference, so each call sees the count left by
    // the reading before it.
    int abnormal = 0;
    std::vector<WindowResult> got;
    for (double r : c.readings) {
        got.push_back(CheckWindow(r, c.guardOn, c.max, c.min, abnormal, c.trigger));
        // Inside and Alarm must both leave the counter at zero; only Outside keeps it counting.
        if (got.back() != WindowResult::Outside) EXPECT_EQ(abnormal, 0);
    }
    EXPECT_EQ(got, c.results);
}

using W = WindowResult;
// Bounds are inclusive. With trigger 3, six readings outside give Alarm on the third and sixth,
// since the counter restarts after an alarm. A trigger of one or less alarms on every outside
// reading. With the guard off only the lower bound is checked: 500 is Inside, and two readings of
// 3 reach trigger 2.
INSTANTIATE_TEST_SUITE_P(
    Monitoring, CheckWindowTable,
    ::testing::Values(
        WindowCase{"boundsAreInside", true, 10, 5, 1, {10, 5, 7}, {W::Inside, W::Inside, W::Inside}},
        WindowCase{"justOutside", true, 10, 5, 3, {10.0001, 4.9999}, {W::Outside, W::Outside}},
        WindowCase{"sixOutsideTwoAlarms", true, 10, 5, 3, {11, 12, 13, 14, 15, 16},
                   {W::Outside, W::Outside, W::Alarm, W::Outside, W::Outside, W::Alarm}},
        WindowCase{"insideRestartsCount", true, 10, 5, 3, {11, 12, 7, 11, 12, 13},
                   {W::Outside, W::Outside, W::Inside, W::Outside, W::Outside, W::Alarm}},
        WindowCase{"triggerOne", true, 10, 5, 1, {11, 1}, {W::Alarm, W::Alarm}},
        WindowCase{"triggerZero", true, 10, 5, 0, {11, 1}, {W::Alarm, W::Alarm}},
        WindowCase{"triggerNegative", true, 10, 5, -4, {11, 11}, {W::Alarm, W::Alarm}},
        WindowCase{"guardOffGatesUpperOnly", false, 10, 5, 2, {500, 3, 3}, {W::Inside, W::Outside, W::Alarm}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PointCase {
    const char* name;
    int mode;
    int count;
    double elapsed;
    PlotPoint expected;
};

void PrintTo(const PointCase& c, std::ostream* os)
{
    *os << c.name << ": mode " << c.mode << ", count " << c.count << ", elapsed " << c.elapsed;
}

class PointForTable : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointForTable, PlacesThePointAndTheWindow)
{
    const auto& c = GetParam();
    // The reading 3.5 and reply time 0.25 are fixed. Mode 0 puts the count on X, mode 1 the
    // elapsed seconds, and mode 2 the count with the reply time as Y. Any other mode, -1 included,
    // adds no point.
    const PlotPoint p = PointFor(c.mode, c.count, c.elapsed, 3.5, 0.25);
    EXPECT_EQ(p.add, c.expected.add);
    EXPECT_DOUBLE_EQ(p.x, c.expected.x);
    EXPECT_DOUBLE_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.moveWindow, c.expected.moveWindow);
}

// The window moves only once X passes 200: a count of 200 or 200.0 seconds stays, while 201 or
// 200.001 moves it.
INSTANTIATE_TEST_SUITE_P(
    Modes, PointForTable,
    ::testing::Values(
        PointCase{"countFirst", 0, 1, 0.25, {true, 1, 3.5, false}},
        PointCase{"count200Stays", 0, 200, 50, {true, 200, 3.5, false}},
        PointCase{"count201Moves", 0, 201, 50, {true, 201, 3.5, true}},
        PointCase{"time200Stays", 1, 900, 200.0, {true, 200.0, 3.5, false}},
        PointCase{"timeMoves", 1, 3, 200.001, {true, 200.001, 3.5, true}},
        PointCase{"replyTime", 2, 201, 0, {true, 201, 0.25, true}},
        PointCase{"noneSelected", -1, 500, 500, {false, 0, 0, false}},
        PointCase{"unknown", 3, 500, 500, {false, 0, 0, false}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
