#pragma once
// The wireless module's 18-byte frames: the fixed query, the settings frame with its additive
// checksum, and the check and decode of the 17 reply bytes that follow the module's start byte.
#include <QByteArray>
#include <array>
#include <cstddef>
#include <optional>

using Frame = std::array<quint8, 18>;

constexpr quint8 kFrameStart = 0xAA;
constexpr int kReplyPacketSize = 17;

// The module's baud rates, in the order of the baud index a frame carries.
constexpr std::array<int, 7> kModuleBaudRates{600, 1200, 2400, 4800, 9600, 19200, 38400};

// The frame as the bytes that go out.
QByteArray FrameBytes(const Frame& frame);

// AA 5C, fifteen zeros, 18. Its last byte is a constant, not a checksum.
Frame QueryFrame();

// Additive 8-bit sum of the first `count` bytes.
quint8 FrameChecksum(const quint8* bytes, std::size_t count);

// Network number N, power level P, baud index B, frequency channel F. A power above 14 goes out as 0,
// a channel above 127 as N modulo 127; N is split by a truncating division by 256; every value is cut
// to its low 8 bits. Byte 17 is the checksum of bytes 0 to 16.
Frame BuildSettingsFrame(int netId, int power, int baudIndex, int channel);

struct ReplyValues {
    int netId = 0;      // 0 to 65535
    int baudIndex = 0;  // 0 to 255; past the list selects nothing
};

// A reply packet (frame bytes 1 to 17, the start byte having been taken by the reply wait). Nothing
// when its checksum, counted with the start byte, fails or when it is not 17 bytes long.
std::optional<ReplyValues> DecodeReplyPacket(const QByteArray& packet);
