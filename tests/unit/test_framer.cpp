/*
 * Tests the packet framers by feeding them arbitrary chunks. LineFramer cuts a packet at each CR
 * LF and keeps the line end in it. It holds a partial line across feeds, and drops any line longer
 * than its maximum, up to the next CR LF. FixedSizeFramer cuts every N bytes and carries the
 * remainder over to the next feed. Both append to the caller's vector in feed and lose what they
 * hold on reset. A packet that arrives in pieces must come out the same as one read in a single
 * chunk.
 */
#include "common/framer.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

// Using the view's explicit size keeps embedded NUL bytes, which would end a const char*
// construction early.
QByteArray Bytes(std::string_view s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// One vector is shared by all feeds, so packets collect in arrival order.
std::vector<QByteArray> FeedAll(PacketFramer& framer, const std::vector<std::string_view>& chunks)
{
    std::vector<QByteArray> packets;
    for (auto chunk : chunks) framer.feed(Bytes(chunk), packets);
    return packets;
}

struct LineCase {
    const char* name;
    int maxLine;
    std::vector<std::string_view> chunks;
    std::vector<std::string_view> packets;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    auto list = [os](const std::vector<std::string_view>& items) {
        *os << "[";
        for (size_t i = 0; i < items.size(); ++i)
            *os << (i ? ", " : "") << ::testing::PrintToString(std::string(items[i]));
        *os << "]";
    };
    *os << c.name << " {max " << c.maxLine << ", chunks ";
    list(c.chunks);
    *os << " -> ";
    list(c.packets);
    *os << "}";
}

class LineFramerCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineFramerCases, CutsLines)
{
    const LineCase& c = GetParam();
    LineFramer framer(c.maxLine);
    const auto packets = FeedAll(framer, c.chunks);
    std::vector<QByteArray> expected;
    for (auto p : c.packets) expected.push_back(Bytes(p));
    EXPECT_EQ(packets, expected);
}

// The maximum counts the bytes before CR LF: with 8, "12345678" is kept and "123456789" is
// dropped. A lone CR or LF is ordinary text. While a line is being dropped, only a CR immediately
// followed by LF ends it, even when the two come in separate feeds. The first CR LF after an
// overlong line only ends the dropping; the next one gives an empty-line packet.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineFramerCases,
    ::testing::Values(
        LineCase{"OneLine", 4096, {"D: 1.234m\r\n"}, {"D: 1.234m\r\n"}},
        LineCase{"TwoLinesInOneRead", 4096, {"S:25`C,5.0V\r\nD: 2m\r\n"}, {"S:25`C,5.0V\r\n", "D: 2m\r\n"}},
        LineCase{"ThreePiecesCrAndLfApart", 4096, {"D: 1.2", "34m\r", "\nS:"}, {"D: 1.234m\r\n"}},
        LineCase{"ByteByByte", 4096, {"O", "K", "!", "\r", "\n"}, {"OK!\r\n"}},
        LineCase{"LineEndAlone", 4096, {"\r\n", "\r\n"}, {"\r\n", "\r\n"}},
        LineCase{"PartialLineWaits", 4096, {"abc"}, {}},
        LineCase{"EmptyFeed", 4096, {"", "ab", "", "\r\n"}, {"ab\r\n"}},
        LineCase{"CrWithoutLfIsText", 4096, {"A\rB\r\n"}, {"A\rB\r\n"}},
        LineCase{"LfWithoutCrIsText", 4096, {"A\nB\r\n"}, {"A\nB\r\n"}},
        LineCase{"DoubleCr", 4096, {"A\r", "\r", "\n"}, {"A\r\r\n"}},
        LineCase{"NulAndHighBytes", 4096, {"\0D\xff:\0"sv, "1m\r\n"}, {"\0D\xff:\0" "1m\r\n"sv}},
        LineCase{"LongestLineKept", 8, {"12345678\r\n"}, {"12345678\r\n"}},
        LineCase{"LongestLineKeptCrApart", 8, {"12345678\r", "\n"}, {"12345678\r\n"}},
        LineCase{"LongestLineKeptInPieces", 8, {"1234", "5678", "\r\nOK\r\n"}, {"12345678\r\n", "OK\r\n"}},
        LineCase{"OverlongLineDropped", 8, {"123456789\r\nOK\r\n"}, {"OK\r\n"}},
        LineCase{"OverlongLineDroppedInPieces", 8, {"12345", "6789", "abc", "\r\nOK\r\n"}, {"OK\r\n"}},
        LineCase{"OverlongLineEndSplit", 8, {"123456789\r", "\nOK\r\n"}, {"OK\r\n"}},
        LineCase{"OverlongCrThenTextIsNoEnd", 8, {"123456789\r", "x\r\nOK\r\n"}, {"OK\r\n"}},
        LineCase{"OverlongLfAloneIsNoEnd", 8, {"123456789", "\nabc\r\nOK\r\n"}, {"OK\r\n"}},
        LineCase{"OverlongThenLineEndAlone", 8, {"123456789", "\r\n", "\r\n"}, {"\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineFramer, DropsAMegabyteWithoutLineEndAndFramesWhatFollows)
{
    LineFramer framer;
    std::vector<QByteArray> packets;
    // 256 feeds of 4093 bytes, about a megabyte. The NUL, high bytes and the split CR LF that
    // follow still belong to the dropped line.
    const QByteArray garbage(4093, 'x');
    for (int i = 0; i < 256; ++i) framer.feed(garbage, packets);
    framer.feed(Bytes("\0\x01\xfe\r"sv), packets);
    framer.feed(Bytes("\nD: 3.5m\r\n"sv), packets);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], QByteArray("D: 3.5m\r\n"));
}

TEST(LineFramer, ResetLosesThePartialLineAndEndsDropping)
{
    LineFramer framer(4);
    std::vector<QByteArray> packets;
    // With a maximum of 4, "par" is lost on reset. "toolong" then starts dropping, and the second
    // reset ends that, so "x\r\n" is framed without any CR LF to close the dropped line.
    framer.feed("par", packets);
    framer.reset();
    framer.feed("ok\r\n", packets);
    framer.feed("toolong", packets);
    framer.reset();
    framer.feed("x\r\n", packets);
    EXPECT_EQ(packets, (std::vector<QByteArray>{"ok\r\n", "x\r\n"}));
}

struct FixedCase {
    const char* name;
    int size;
    std::vector<int> chunkSizes;
    int packets;  // full packets expected from the bytes 0, 1, 2, ... fed in those chunks
};

void PrintTo(const FixedCase& c, std::ostream* os)
{
    *os << c.name << " {size " << c.size << ", chunks " << ::testing::PrintToString(c.chunkSizes) << " -> "
        << c.packets << " packets}";
}

class FixedSizeFramerCases : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSizeFramerCases, CutsCountedPackets)
{
    const FixedCase& c = GetParam();
    FixedSizeFramer framer(c.size);
    std::vector<QByteArray> packets;
    QByteArray all;
    for (int n : c.chunkSizes) {
        QByteArray chunk;
        // Each byte holds its own stream position, so a packet cut at the wrong offset shows as a
        // mismatch.
        for (int i = 0; i < n; ++i) chunk += char(all.size() + i);
        all += chunk;
        framer.feed(chunk, packets);
    }
    ASSERT_EQ(int(packets.size()), c.packets);
    for (int i = 0; i < c.packets; ++i) EXPECT_EQ(packets[i], all.mid(i * c.size, c.size)) << i;
}

// UnevenPieces totals 1+16+5+5+5+2+0+34 = 68 = 4×17, with a zero-length feed included. ByteByByte
// gives two packets from 35 bytes and holds one. SizeOne turns 5 bytes into 5 packets.
INSTANTIATE_TEST_SUITE_P(
    Fixed, FixedSizeFramerCases,
    ::testing::Values(FixedCase{"Exact", 17, {17}, 1},
                      FixedCase{"TwoAndARest", 17, {40}, 2},
                      FixedCase{"RestCompletedLater", 17, {40, 11}, 3},
                      FixedCase{"ByteByByte", 17, std::vector<int>(35, 1), 2},
                      FixedCase{"UnevenPieces", 17, {1, 16, 5, 5, 5, 2, 0, 34}, 4},
                      FixedCase{"Short", 17, {16}, 0},
                      FixedCase{"SizeOne", 1, {3, 2}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FixedSizeFramer, ResetRealignsTheCutting)
{
    FixedSizeFramer framer(3);
    std::vector<QByteArray> packets;
    // Reset drops the held "ab", so cutting restarts at 'x', and "1" waits for two more bytes.
    framer.feed("ab", packets);
    framer.reset();
    framer.feed("xyz1", packets);
    EXPECT_EQ(packets, (std::vector<QByteArray>{"xyz"}));
}

}  // namespace
