#include "ranging/framepacer.h"

#include <QCoreApplication>

#include <algorithm>

FramePacer::FramePacer(QObject* parent, int intervalMs) : QObject(parent), m_intervalMs(intervalMs)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FramePacer::run);
}

void FramePacer::request()
{
    requestIn(0);
}

void FramePacer::requestIn(qint64 ms)
{
    const qint64 now = m_clock.elapsed();
    const qint64 earliest = std::max({now + ms, m_lastFrame + m_intervalMs, now});
    const bool sooner = !m_wanted || earliest < m_earliest;
    if (sooner) {
        m_earliest = earliest;
        m_wanted = true;
    }
    if (m_earliest <= now) {
        // Right after the event being handled.
        if (!m_timer.isActive() || m_timer.interval() != 0)
            m_timer.start(0);
        return;
    }
    // The fallback, for when no request comes after the interval: one more interval later. A frame
    // wanted sooner than the one the timer waits for (a slower view's) brings it forward.
    const qint64 fallback = m_earliest - now + m_intervalMs;
    if (!m_timer.isActive() || (sooner && m_timer.remainingTime() > fallback))
        m_timer.start(int(fallback));
}

void FramePacer::runIfDue()
{
    if (m_wanted && m_earliest <= m_clock.elapsed())
        run();
}

void FramePacer::runNow()
{
    if (m_wanted)
        run();
}

void FramePacer::run()
{
    m_timer.stop();
    m_wanted = false;
    m_lastFrame = m_clock.elapsed();
    emit frame();
    // Paint what the frame changed now, in this turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

bool FrameCadence::due(FramePacer& pacer)
{
    if (m_last.isValid() && m_last.elapsed() < m_intervalMs) {
        pacer.requestIn(m_intervalMs - m_last.elapsed());
        return false;
    }
    m_last.start();
    return true;
}

#include "moc_framepacer.cpp"
