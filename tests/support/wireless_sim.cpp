/*
 * Simulates a wireless module that parses 18-byte frames from the bytes the console writes. It
 * answers the query frame and valid settings frames, and changes each reply as the chosen Answer
 * mode says. Every chunk is logged with its time. Parsing, stored settings and the frame log are
 * guarded by one mutex. The configured delay is applied after that mutex is released.
 */
#include "support/wireless_sim.h"

#include "wireless/frames.h"

#include <thread>

namespace {

// The last byte is a checksum over the first 17.
constexpr int kFrameSize = 18;
constexpr quint8 kQueryCommand = 0x5C;
constexpr quint8 kSetCommand = 0x5A;

}  // namespace

WirelessModuleSim::WirelessModuleSim(PtyDevice& device)
    : m_sim(std::make_unique<PtyModuleSimulator>(
          device, [this](const QByteArray& received, int baud) { return respond(received, baud); }))
{
}

WirelessModuleSim::~WirelessModuleSim()
{
    stop();
}

void WirelessModuleSim::start()
{
    m_sim->start();
}

void WirelessModuleSim::stop()
{
    m_sim->stop();
}

void WirelessModuleSim::setAnswer(Answer answer, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_answer = answer;
    m_delay = delay;
}

void WirelessModuleSim::setSettings(const Settings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

WirelessModuleSim::Settings WirelessModuleSim::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::vector<QByteArray> WirelessModuleSim::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void WirelessModuleSim::clearFrames()
{
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_chunks.clear();
}

std::vector<WirelessModuleSim::Chunk> WirelessModuleSim::chunks() const
{
    std::lock_guard lock(m_mutex);
    return m_chunks;
}

QByteArray WirelessModuleSim::ReplyFrame(quint8 command, const Settings& settings)
{
    // The module answers in the layout of the settings frame, with its own command byte.
    QByteArray reply =
        FrameBytes(BuildSettingsFrame(settings.netId, settings.power, settings.baudIndex, settings.channel));
    // Byte 1 is replaced with the reply's own command, so the checksum is computed again.
    reply[1] = char(command);
    reply[17] = char(FrameChecksum(reinterpret_cast<const quint8*>(reply.constData()), 17));
    return reply;
}

QByteArray WirelessModuleSim::respond(const QByteArray& received, int baud)
{
    std::unique_lock lock(m_mutex);
    // Chunks are logged even when they arrive at the wrong rate.
    m_chunks.push_back({std::chrono::steady_clock::now(), received});
    // At another rate the module hears only noise.
    if (baud != 9600) {
        // Any partial frame is dropped, so noise heard at the wrong rate never joins a later
        // frame.
        m_pending.clear();
        return {};
    }
    m_pending += received;

    QByteArray answer;
    for (;;) {
        // Bytes before a start byte are discarded; without any start byte, the whole buffer is
        // cleared.
        const qsizetype start = m_pending.indexOf(char(kFrameStart));
        if (start < 0) {
            m_pending.clear();
            break;
        }
        m_pending.remove(0, start);
        // A partial frame waits in m_pending for the next chunk.
        if (m_pending.size() < kFrameSize) break;
        const QByteArray frame = m_pending.left(kFrameSize);
        const auto* bytes = reinterpret_cast<const quint8*>(frame.constData());
        const quint8 command = bytes[1];
        // A query must match the query frame exactly; a settings frame needs only the right
        // command byte and checksum.
        const bool query = frame == FrameBytes(QueryFrame());
        const bool setting = command == kSetCommand && FrameChecksum(bytes, 17) == bytes[17];
        if (!query && !setting) {
            // Only this start byte is dropped, so a real frame starting inside the rejected bytes
            // is still found.
            m_pending.remove(0, 1);  // not a frame start after all
            continue;
        }
        m_pending.remove(0, kFrameSize);
        m_frames.push_back(frame);
        if (setting) {
            // Bytes 0x01 and 0x02 give a netId of 258.
            m_settings.netId = bytes[4] * 256 + bytes[5];
            m_settings.power = bytes[7];
            m_settings.baudIndex = bytes[9];
            m_settings.channel = bytes[11];
        }

        // A settings frame is answered with the settings it has just stored.
        QByteArray reply = ReplyFrame(query ? kQueryCommand : kSetCommand, m_settings);
        switch (m_answer) {
        case Answer::Full:
            break;
        case Answer::StartOnly:
            reply.truncate(1);
            break;
        case Answer::BadChecksum:
            // The checksum is raised by one, wrapping from 255 to 0.
            reply[17] = char(quint8(reply[17]) + 1);
            break;
        case Answer::Silent:
            reply.clear();
            break;
        }
        answer += reply;
    }

    // The delay is copied under the lock and the sleep runs without it, so the setters are not
    // blocked while a reply waits.
    const auto delay = m_delay;
    lock.unlock();
    if (!answer.isEmpty() && delay.count() > 0) std::this_thread::sleep_for(delay);
    return answer;
}
