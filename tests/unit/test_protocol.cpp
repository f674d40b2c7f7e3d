/*
 * Checks the helpers that read device replies. ExtractBetween cuts a field between two marks.
 * ClassifyReply sorts a packet by the command that was sent. ParseStatus takes the temperature and
 * voltage out of a status line. Most cases are parameterised tables whose rows supply their own
 * test names.
 */
#include "ranging/protocol.h"

#include <gtest/gtest.h>

namespace {

// One row: the text, the two marks and the expected field; name becomes the test name, so it holds
// only letters and digits.
struct ExtractCase {
    const char* name;
    QByteArray text;
    QByteArray start;
    QByteArray end;
    QByteArray expected;
};

void PrintTo(const ExtractCase& c, std::ostream* os)
{
    *os << c.name << ": ExtractBetween(" << ::testing::PrintToString(c.text.toStdString()) << ", "
        << ::testing::PrintToString(c.start.toStdString()) << ", " << ::testing::PrintToString(c.end.toStdString())
        << ")";
}

class ExtractBetweenTable : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractBetweenTable, CutsAndTrims)
{
    const auto& c = GetParam();
    EXPECT_EQ(ExtractBetween(c.text, c.start, c.end), c.expected);
}

// Both marks are searched from the start of the text. An end mark before the start mark or right
// after it gives an empty field, as does a missing end mark. A missing start mark does not: the
// cases fit a cut starting at the start mark's length minus one, which is byte 0 for ':' and byte
// 1 for 'S:'. Tab, CR, LF, blanks and other low control bytes are trimmed from both ends, but
// bytes above 0x7F are not.
INSTANTIATE_TEST_SUITE_P(
    Replies, ExtractBetweenTable,
    ::testing::Values(
        ExtractCase{"distance", "D:  12.345m\r\n", ":", "m", "12.345"},
        ExtractCase{"distanceTabsAndControls", "D:\t\x01 7.5 \x1fm\r\n", ":", "m", "7.5"},
        ExtractCase{"noStartMarkKeepsLetter", "D 12.345m\r\n", ":", "m", "D 12.345"},
        ExtractCase{"noEndMark", "D: 12.345\r\n", ":", "m", ""},
        ExtractCase{"endBeforeStart", "m D: 1.0\r\n", ":", "m", ""},
        ExtractCase{"endRightAfterStart", "D:m\r\n", ":", "m", ""},
        ExtractCase{"endSearchedFromTextStart", "Dm: 1.5m\r\n", ":", "m", ""},
        ExtractCase{"statusTemperature", "S:25.4`C,12.1V\r\n", "S:", "`C", "25.4"},
        ExtractCase{"statusVoltage", "S:25.4`C,12.1V\r\n", "C,", "V", "12.1"},
        ExtractCase{"statusWithoutStartFromSecondByte", "S 25.4`C,12.1V\r\n", "S:", "`C", "25.4"},
        ExtractCase{"statusMissingStartKeepsSecondByte", "Sx25.4`C\r\n", "S:", "`C", "x25.4"},
        ExtractCase{"highBytesAreNotTrimmed", "D:\xb2\xe2 \r\nm", ":", "m", "\xb2\xe2"},
        ExtractCase{"onlyBlanksBetween", "D:   \r\nm", ":", "m", ""},
        ExtractCase{"emptyText", "", ":", "m", ""},
        ExtractCase{"firstOccurrences", "D:1m:2m", ":", "m", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row: a packet, the command whose reply it may be, and the expected class.
struct ClassCase {
    const char* name;
    QByteArray packet;
    QByteArray command;
    ReplyClass expected;
};

void PrintTo(const ClassCase& c, std::ostream* os)
{
    *os << c.name << ": packet " << ::testing::PrintToString(c.packet.toStdString()) << " while the command is "
        << ::testing::PrintToString(c.command.toStdString());
}

class ReplyClassTable : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ReplyClassTable, Classifies)
{
    const auto& c = GetParam();
    EXPECT_EQ(ClassifyReply(c.packet, c.command), c.expected);
}

// In these rows a packet starting with a capital S is Status before anything else counts.
// Otherwise the command letter must occur somewhere in the packet, in the same case, or the packet
// is Ignored; an empty command matches nothing. Among packets holding the letter, one containing
// Er in exactly that case is a Failure and the rest are Measurements.
INSTANTIATE_TEST_SUITE_P(
    Packets, ReplyClassTable,
    ::testing::Values(
        ClassCase{"status", "S:25`C,12V\r\n", "D", ReplyClass::Status},
        ClassCase{"statusWinsOverLetterAndEr", "SD:Er\r\n", "D", ReplyClass::Status},
        ClassCase{"lowerCaseSIsNotStatus", "s:25`C,12V\r\n", "D", ReplyClass::Ignored},
        ClassCase{"lowerCaseSWithLetter", "sD: 1.0m\r\n", "D", ReplyClass::Measurement},
        ClassCase{"onlyLineEnd", "\r\n", "D", ReplyClass::Ignored},
        ClassCase{"okAnswer", "OK!\r\n", "F", ReplyClass::Ignored},
        ClassCase{"otherLetter", "D: 1.0m\r\n", "F", ReplyClass::Ignored},
        ClassCase{"letterIsCaseSensitive", "d: 1.0m\r\n", "D", ReplyClass::Ignored},
        ClassCase{"emptyCommandIgnoresAll", "D: 1.0m\r\n", "", ReplyClass::Ignored},
        ClassCase{"failure", "D:Er01\r\n", "D", ReplyClass::Failure},
        ClassCase{"failureAnywhere", "Er D\r\n", "D", ReplyClass::Failure},
        ClassCase{"capitalsOnlyIsNoFailure", "D:ER\r\n", "D", ReplyClass::Measurement},
        ClassCase{"smallOnlyIsNoFailure", "D:er\r\n", "D", ReplyClass::Measurement},
        ClassCase{"measurement", "D: 12.345m\r\n", "D", ReplyClass::Measurement},
        ClassCase{"highPrecision", "M: 0.001m\r\n", "M", ReplyClass::Measurement}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseStatus, TakesBothValuesAsTheyStand)
{
    // Temperature is cut between S: and `C and voltage between C, and V; the blank before 11.98 is
    // trimmed and the minus sign kept.
    const auto s = ParseStatus("S:-3.5`C, 11.98V\r\n");
    EXPECT_EQ(s.temperature, "-3.5");
    EXPECT_EQ(s.voltage, "11.98");
}

TEST(ParseStatus, MissingEndMarksGiveEmptyTexts)
{
    // Without `C or V neither field is found, and both come back empty.
    const auto s = ParseStatus("S:25\r\n");
    EXPECT_EQ(s.temperature, "");
    EXPECT_EQ(s.voltage, "");
}

} // namespace
