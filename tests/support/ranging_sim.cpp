/*
 * Simulates a laser ranging module on its own pseudo-terminal. Each chunk the console sends is
 * answered per command letter, and measurement replies are counted, dropped or failed as
 * configured through atomics. Injected bytes and the time of the last reply are guarded by a
 * mutex, since respond runs on the simulator's thread.
 */
#include "support/ranging_sim.h"

RangingModuleSim::RangingModuleSim(int baud) : m_baud(baud)
{
    // m_device is declared before m_sim, so the simulator binds to a device that is already built.
    m_sim = std::make_unique<PtyModuleSimulator>(
        m_device, [this](const QByteArray& received, int rate) { return respond(received, rate); });
}

RangingModuleSim::~RangingModuleSim()
{
    // The thread is stopped before the members that respond() uses are destroyed.
    m_sim->stop();
}

void RangingModuleSim::start()
{
    m_sim->start();
}

void RangingModuleSim::stop()
{
    m_sim->stop();
}

void RangingModuleSim::injectBeforeNextReply(const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    m_inject += bytes;
}

void RangingModuleSim::vanish()
{
    m_sim->stop();
    m_device.unplug();
}

void RangingModuleSim::comeBack()
{
    // Stopping first matters: the thread holds the old master descriptor.
    m_sim->stop();
    m_device.plugIn();
    m_sim->start();
}

QByteArray RangingModuleSim::received() const
{
    return m_sim->received();
}

std::chrono::steady_clock::time_point RangingModuleSim::lastReplyWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWritten;
}

QByteArray RangingModuleSim::measurement(char letter)
{
    // Every measurement asked counts, and failing ones count as answered; fetch_add returns the
    // old value, so the first reply gives the set distance and later ones add the step.
    ++m_asked;
    if (m_drop > 0) {
        --m_drop;
        return {};
    }
    ++m_answered;
    if (m_failing) return QByteArray(1, letter) + ":Er01\r\n";
    const int mm = m_distanceMm.fetch_add(m_stepMm);
    return QByteArray(1, letter) + ": " + QByteArray::number(mm / 1000.0, 'f', 3) + "m\r\n";
}

// Runs on the simulator's thread for every chunk the console sent.
QByteArray RangingModuleSim::respond(const QByteArray& received, int baud)
{
    // At the wrong rate the module hears noise and says nothing.
    if (m_silent || baud != m_baud) return {};
    QByteArray answer;
    for (char c : received) {
        switch (c) {
        case 'C': answer += "OK!\r\n"; break;
        case 'S': answer += "S:25.4`C,12.1V\r\n"; break;
        case 'D': case 'F': case 'M': answer += measurement(c); break;
        default: break;
        }
    }
    // With no reply, injected bytes wait for the next one.
    if (answer.isEmpty()) return answer;
    std::lock_guard lock(m_mutex);
    answer.prepend(m_inject);
    m_inject.clear();
    m_lastWritten = std::chrono::steady_clock::now();
    return answer;
}
