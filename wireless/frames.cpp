/*
 * Builds the byte frames sent to the wireless module and checks the replies it sends back. The
 * query and settings frames are 18-byte arrays that FrameBytes turns into a QByteArray for
 * sending. The settings frame and the reply check use the same additive 8-bit checksum.
 */
#include "wireless/frames.h"

QByteArray FrameBytes(const Frame& frame)
{
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

Frame QueryFrame()
{
    Frame frame{};
    frame[0] = kFrameStart;
    frame[1] = 0x5C;
    frame[17] = 0x18;
    return frame;
}

quint8 FrameChecksum(const quint8* bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return quint8(sum & 0xFF);
}

namespace {
quint8 Low8(int value)
{
    return quint8(unsigned(value) & 0xFF);
}
}  // namespace

Frame BuildSettingsFrame(int netId, int power, int baudIndex, int channel)
{
    if (power > 14) power = 0;
    // Truncating division and remainder keep the sign of netId, as the module has always been sent.
    if (channel > 127) channel = netId % 127;

    Frame frame{};
    frame[0] = kFrameStart;
    frame[1] = 0x5A;
    // Example: netId 300 gives byte 4 = 1 and byte 5 = 44. A netId of -1 gives 0 and 0xFF.
    frame[4] = Low8(netId / 256);
    frame[5] = Low8(netId % 256);
    frame[7] = Low8(power);
    frame[9] = Low8(baudIndex);
    frame[11] = Low8(channel);
    frame[15] = 0x12;
    frame[17] = FrameChecksum(frame.data(), 17);
    return frame;
}

std::optional<ReplyValues> DecodeReplyPacket(const QByteArray& packet)
{
    if (packet.size() != kReplyPacketSize) return std::nullopt;
    const auto* bytes = reinterpret_cast<const quint8*>(packet.constData());
    // The packet lacks the start byte, so it is added back to match a checksum over frame bytes 0
    // to 16.
    const quint8 sum = quint8((kFrameStart + FrameChecksum(bytes, 16)) & 0xFF);
    if (sum != bytes[16]) return std::nullopt;
    ReplyValues values;
    // Packet bytes sit one place below their frame positions, so these are frame bytes 4, 5 and 9.
    values.netId = bytes[3] * 256 + bytes[4];
    values.baudIndex = bytes[8];
    return values;
}
