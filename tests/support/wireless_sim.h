#pragma once
// A wireless module in setting mode on the master side of a pseudo-terminal. It hears frames only at
// 9600 baud, answers the query with its settings and takes a settings frame with a valid checksum.
#include "support/pty.h"

#include <QByteArray>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

class WirelessModuleSim {
public:
    enum class Answer {
        Full,         // 0xAA and the 17 reply bytes
        StartOnly,    // 0xAA alone
        BadChecksum,  // 0xAA and 17 bytes whose sum is off by one
        Silent,       // nothing
    };

    struct Settings {
        int netId = 1000;
        int power = 0;
        int baudIndex = 4;
        int channel = 0;
    };

    explicit WirelessModuleSim(PtyDevice& device);
    ~WirelessModuleSim();
    WirelessModuleSim(const WirelessModuleSim&) = delete;
    WirelessModuleSim& operator=(const WirelessModuleSim&) = delete;

    void start();
    void stop();

    // How the module answers the next frames; a delay holds the whole answer back.
    void setAnswer(Answer answer, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    void setSettings(const Settings& settings);
    Settings settings() const;

    // Whole frames the module heard at 9600 baud, in order.
    std::vector<QByteArray> frames() const;
    void clearFrames();
    // Chunks as they arrived, with the time each came in: how the sender spaced its bytes.
    struct Chunk {
        std::chrono::steady_clock::time_point at;
        QByteArray bytes;
    };
    std::vector<Chunk> chunks() const;

    // The 18 bytes the module sends for the given command byte and settings.
    static QByteArray ReplyFrame(quint8 command, const Settings& settings);

private:
    QByteArray respond(const QByteArray& received, int baud);

    mutable std::mutex m_mutex;
    Settings m_settings;
    Answer m_answer = Answer::Full;
    std::chrono::milliseconds m_delay{0};
    QByteArray m_pending;
    std::vector<QByteArray> m_frames;
    std::vector<Chunk> m_chunks;
    std::unique_ptr<PtyModuleSimulator> m_sim;
};
