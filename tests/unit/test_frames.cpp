/*
 * Pins the wire format of the module's frames byte for byte. It covers the fixed query frame,
 * settings frames built from a net id, power, baud index and channel, the checksum over a run of
 * frame bytes, and the decoding of a 17-byte reply that lacks the start byte. Expected frames are
 * written as spaced hex and turned into bytes by Hex. The last test ties builder and decoder
 * together: the echo of each built settings frame must decode back to the values it was built
 * from.
 */
#include "wireless/frames.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <climits>

namespace {

// Spaces are stripped before decoding, so "AA 5C" gives the two bytes 0xAA 0x5C, and an empty
// string gives an empty array.
QByteArray Hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// The frame's last byte, 0x18, is a constant. The sum of its first 17 bytes is 0xAA + 0x5C =
// 0x106, which is 0x06 modulo 256, so a checksum in that place would read differently.
TEST(QueryFrame, IsFixedAndEndsInItsConstantNotAChecksum)
{
    const Frame frame = QueryFrame();
    EXPECT_EQ(FrameBytes(frame), Hex("AA 5C 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 18"));
    EXPECT_EQ(FrameChecksum(frame.data(), 17), 0x06);
}

// Each case pairs four inputs with the exact 18-byte frame. Read off the rows, the net id sits in
// bytes 4 and 5 high byte first, power in byte 7, baud index in byte 9, channel in byte 11, the
// constant 0x12 in byte 15 and the checksum in byte 17.
struct SettingsCase {
    const char* name;
    int netId, power, baudIndex, channel;
    const char* expected;  // the whole frame, checksum included
};

// gtest calls this to print a failing parameter in its messages.
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name << " {net " << c.netId << ", power " << c.power << ", baud index " << c.baudIndex
        << ", channel " << c.channel << " -> " << c.expected << "}";
}

class SettingsFrameTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFrameTest, IsExactToTheByte)
{
    const SettingsCase& c = GetParam();
    // Both sides go through toHex(' ') so that a mismatch prints as spaced hex rather than raw
    // bytes.
    EXPECT_EQ(FrameBytes(BuildSettingsFrame(c.netId, c.power, c.baudIndex, c.channel)).toHex(' '),
              Hex(c.expected).toHex(' '));
}

// The rows pin how out-of-range inputs land in a byte. Power 14 stays while 15 becomes 0; -1 and
// -2 give their low bytes FF and FE; baud index 260 (0x104) gives 04; and channel 128 comes out
// differently for net 1000 and net 0. Each checksum follows from AllZero's 0x1A: Power14Stays adds
// 0x0E to reach 0x28.
INSTANTIATE_TEST_SUITE_P(
    Frames, SettingsFrameTest,
    ::testing::Values(
        SettingsCase{"Typical", 1000, 5, 4, 20, "AA 5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 1E"},
        SettingsCase{"AllZero", 0, 0, 4, 0, "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"},
        SettingsCase{"Power14Stays", 0, 14, 4, 0, "AA 5A 00 00 00 00 00 0E 00 04 00 00 00 00 00 12 00 28"},
        SettingsCase{"Power15Zeroed", 0, 15, 4, 0, "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"},
        SettingsCase{"PowerMinus1Cut", 0, -1, 4, 0, "AA 5A 00 00 00 00 00 FF 00 04 00 00 00 00 00 12 00 19"},
        SettingsCase{"Channel127Stays", 0, 0, 4, 127, "AA 5A 00 00 00 00 00 00 00 04 00 7F 00 00 00 12 00 99"},
        SettingsCase{"Channel128ByNet1000", 1000, 0, 4, 128, "AA 5A 00 00 03 E8 00 00 00 04 00 6F 00 00 00 12 00 74"},
        SettingsCase{"Channel128ByNet0", 0, 0, 4, 128, "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"},
        SettingsCase{"ChannelNegativeCut", 0, 0, 4, -2, "AA 5A 00 00 00 00 00 00 00 04 00 FE 00 00 00 12 00 18"},
        SettingsCase{"ChannelByNegativeNet", -300, 0, 4, 200, "AA 5A 00 00 FF D4 00 00 00 04 00 D2 00 00 00 12 00 BF"},
        SettingsCase{"Net65535", 65535, 0, 4, 0, "AA 5A 00 00 FF FF 00 00 00 04 00 00 00 00 00 12 00 18"},
        SettingsCase{"Net70000", 70000, 0, 4, 0, "AA 5A 00 00 11 70 00 00 00 04 00 00 00 00 00 12 00 9B"},
        SettingsCase{"NetMinus5", -5, 0, 4, 0, "AA 5A 00 00 00 FB 00 00 00 04 00 00 00 00 00 12 00 15"},
        SettingsCase{"NetMinus300", -300, 0, 4, 0, "AA 5A 00 00 FF D4 00 00 00 04 00 00 00 00 00 12 00 ED"},
        SettingsCase{"NetIntMin", INT_MIN, 0, 4, 0, "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"},
        SettingsCase{"NoBaudSelected", 0, 0, -1, 0, "AA 5A 00 00 00 00 00 00 00 FF 00 00 00 00 00 12 00 15"},
        SettingsCase{"BaudIndexCut", 0, 0, 260, 0, "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sum starts from the first byte given, start byte included. 0xAA + 0x56 = 0x100 wraps to 0,
// three 0xFF bytes give 0x2FD whose low byte is 0xFD, and no bytes sum to 0.
TEST(FrameChecksum, SumsModulo256WithTheStartByte)
{
    struct Case {
        const char* bytes;
        quint8 sum;
    };
    const Case cases[] = {
        {"", 0x00},
        {"AA", 0xAA},
        {"AA 56", 0x00},
        {"FF FF FF", 0xFD},
        {"AA 5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00", 0x1E},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Hex(c.bytes);
        EXPECT_EQ(FrameChecksum(reinterpret_cast<const quint8*>(bytes.constData()), std::size_t(bytes.size())),
                  c.sum)
            << c.bytes;
    }
}

// netId is empty when the packet must be refused; baudIndex is then not checked.
struct ReplyCase {
    const char* name;
    const char* packet;  // frame bytes 1 to 17
    std::optional<int> netId;
    int baudIndex;
};

void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name << " {" << c.packet << " -> ";
    if (c.netId)
        *os << "net " << *c.netId << ", baud index " << c.baudIndex << "}";
    else
        *os << "refused}";
}

class ReplyPacketTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyPacketTest, IsCheckedAndDecoded)
{
    const ReplyCase& c = GetParam();
    const auto values = DecodeReplyPacket(Hex(c.packet));
    // ASSERT ends the case when acceptance differs, so *c.netId is only read when a decoded value
    // is expected.
    ASSERT_EQ(values.has_value(), c.netId.has_value());
    if (!values) return;
    EXPECT_EQ(values->netId, *c.netId);
    EXPECT_EQ(values->baudIndex, c.baudIndex);
}

// The packet is the frame without its 0xAA start byte, yet its checksum still counts it.
// SettingsEcho keeps the frame's 0x1E, while SumWithoutStartByte's 0x74 (0x1E - 0xAA modulo 256)
// is refused. Any command byte passes when the sum fits, as QueryCommandByte's 0x20 shows. Baud
// indexes up to 255 decode, and only exactly 17 bytes are accepted.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyPacketTest,
    ::testing::Values(
        ReplyCase{"SettingsEcho", "5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 1E", 1000, 4},
        ReplyCase{"QueryCommandByte", "5C 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 20", 1000, 4},
        ReplyCase{"OtherCommandByte", "01 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 C5", 1000, 4},
        ReplyCase{"Net65001", "5A 00 00 FD E9 00 00 00 02 00 00 00 00 00 12 00 FE", 65001, 2},
        ReplyCase{"Net65535", "5A 00 00 FF FF 00 00 00 06 00 00 00 00 00 12 00 1A", 65535, 6},
        ReplyCase{"BaudPastTheList", "5A 00 00 00 01 00 00 00 07 00 00 00 00 00 12 00 1E", 1, 7},
        ReplyCase{"Baud255", "5A 00 00 00 01 00 00 00 FF 00 00 00 00 00 12 00 16", 1, 255},
        ReplyCase{"FirstByteChanged", "5B 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 1E", std::nullopt, 0},
        ReplyCase{"NetByteChanged", "5A 00 00 03 E9 00 05 00 04 00 14 00 00 00 12 00 1E", std::nullopt, 0},
        ReplyCase{"UnreadByteChanged", "5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 13 00 1E", std::nullopt, 0},
        ReplyCase{"ChecksumChanged", "5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 1F", std::nullopt, 0},
        ReplyCase{"SumWithoutStartByte", "5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 74", std::nullopt, 0},
        ReplyCase{"ShortPacket", "5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 1E", std::nullopt, 0},
        ReplyCase{"LongPacket", "5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 1E 00", std::nullopt, 0},
        ReplyCase{"Empty", "", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Changing one byte by 1, 0x80 or 0xFF shifts the byte sum by that amount modulo 256, which is
// never zero, so each single change must be refused.
TEST(ReplyPacket, EverySingleByteChangeOfAGoodPacketIsRefused)
{
    const QByteArray good = Hex("5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 1E");
    ASSERT_TRUE(DecodeReplyPacket(good));
    for (int i = 0; i < good.size(); ++i) {
        for (int delta : {1, 0x80, 0xFF}) {
            QByteArray bad = good;
            // The quint8 arithmetic wraps within a byte, so 0xE8 + 0x80 gives 0x68.
            bad[i] = char(quint8(bad[i]) + delta);
            EXPECT_FALSE(DecodeReplyPacket(bad)) << "byte " << i << " +" << delta;
        }
    }
}

TEST(ReplyPacket, TheModulesEchoOfASettingsFrameDecodesToItsValues)
{
    for (int netId : {0, 1, 255, 256, 1000, 65000, 65535}) {
        for (int baud = 0; baud < 7; ++baud) {
            const Frame frame = BuildSettingsFrame(netId, 3, baud, 9);
            // mid(1) drops the start byte, turning a built 18-byte frame into the 17-byte packet
            // the decoder takes.
            const auto values = DecodeReplyPacket(FrameBytes(frame).mid(1));
            ASSERT_TRUE(values) << netId << " " << baud;
            EXPECT_EQ(values->netId, netId);
            EXPECT_EQ(values->baudIndex, baud);
        }
    }
}

}  // namespace
