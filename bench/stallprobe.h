#pragma once
// Event-loop stalls seen from outside the window's thread: a helper thread posts an event to the
// window's thread every few milliseconds, one at a time, and the receiver notes how long each
// waited to be handled. A probe that waited long is a stall: for that long no input, paint or
// reading could be handled either.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class StallProbe : public QObject {
public:
    explicit StallProbe(int periodMs = 2) : m_periodMs(periodMs) {}
    ~StallProbe() override { stop(); }

    struct Figures {
        int probes = 0;
        double longestMs = 0;
        int over50 = 0;           // stalls longer than 50 ms
        double over50Ms = 0;      // the time they took together
        double over10Ms = 0;      // ... and those longer than 10 ms
    };

    void start()
    {
        stop();
        m_figures = {};
        m_running = true;
        m_thread = std::thread([this] {
            while (m_running) {
                if (!m_outstanding.exchange(true))
                    QCoreApplication::postEvent(this, new Probe(Clock::now()), Qt::HighEventPriority);
                std::this_thread::sleep_for(std::chrono::milliseconds(m_periodMs));
            }
        });
    }

    // Stops posting and returns what was seen since start().
    Figures stop()
    {
        if (m_thread.joinable()) {
            m_running = false;
            m_thread.join();
            QCoreApplication::sendPostedEvents(this);
        }
        return m_figures;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != kType)
            return QObject::event(event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - static_cast<Probe*>(event)->sent).count();
        ++m_figures.probes;
        m_figures.longestMs = std::max(m_figures.longestMs, ms);
        if (ms > 50) {
            ++m_figures.over50;
            m_figures.over50Ms += ms;
        }
        if (ms > 10)
            m_figures.over10Ms += ms;
        m_outstanding = false;
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 912);
    struct Probe : QEvent {
        explicit Probe(Clock::time_point at) : QEvent(kType), sent(at) {}
        Clock::time_point sent;
    };

    int m_periodMs;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_outstanding{false};
    std::thread m_thread;
    Figures m_figures;
};
