#pragma once
// A simulated laser ranging module on a pseudo-terminal: answers "C" with "OK!" only at its own baud
// rate, "S" with a status line, "D", "F" and "M" with a distance, and can be told to misbehave.
#include "support/pty.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class RangingModuleSim {
public:
    explicit RangingModuleSim(int baud = 19200);
    ~RangingModuleSim();
    RangingModuleSim(const RangingModuleSim&) = delete;
    RangingModuleSim& operator=(const RangingModuleSim&) = delete;

    PtyDevice& device() { return m_device; }
    QString slavePath() const { return m_device.slavePath(); }

    void start();
    void stop();

    // Behaviour; safe to change while the module runs.
    void setBaud(int baud) { m_baud = baud; }
    void setDistanceMm(int millimetres) { m_distanceMm = millimetres; }  // "D: 12.345m"
    void setStepMm(int millimetres) { m_stepMm = millimetres; }          // added after each reply
    void dropReplies(int count) { m_drop = count; }       // the next `count` measurements stay unanswered
    void setFailing(bool failing) { m_failing = failing; }  // measurements answer "Er"
    void setSilent(bool silent) { m_silent = silent; }     // no answer to anything
    // Bytes written just before the next reply (garbage, NUL bytes, a line without CR LF).
    void injectBeforeNextReply(const QByteArray& bytes);

    // The adapter is pulled out: stops answering, the slave path goes away.
    void vanish();
    // A new adapter with a new slave path; the caller points the port table at it.
    void comeBack();

    int pendingDrops() const { return m_drop; }
    int measurementsAsked() const { return m_asked; }
    int measurementsAnswered() const { return m_answered; }
    QByteArray received() const;
    // Monotonic time at which the last reply's CR LF was handed to the pseudo-terminal.
    std::chrono::steady_clock::time_point lastReplyWritten() const;

private:
    QByteArray respond(const QByteArray& received, int baud);
    QByteArray measurement(char letter);

    PtyDevice m_device;
    std::unique_ptr<PtyModuleSimulator> m_sim;
    std::atomic<int> m_baud;
    std::atomic<int> m_distanceMm{12345};
    std::atomic<int> m_stepMm{0};
    std::atomic<int> m_drop{0};
    std::atomic<bool> m_failing{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_asked{0};
    std::atomic<int> m_answered{0};
    mutable std::mutex m_mutex;
    QByteArray m_inject;
    std::chrono::steady_clock::time_point m_lastWritten;
};
