#pragma once
// Gathers what changed on screen into frames, at most one per interval. A frame asked for when the
// last one is older than that runs as soon as the current event has been handled (a reading after a
// pause: right after its handler has sent the next command, while the module measures). One asked
// for sooner waits for the first request that comes once the interval has passed, so that while
// readings stream in, frames ride on their handlers instead of waking the program between them; a
// later timer shows the last changes when no more readings come.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class FramePacer : public QObject {
    Q_OBJECT
public:
    explicit FramePacer(QObject* parent = nullptr, int intervalMs = 16);
    int intervalMs() const { return m_intervalMs; }
    void request();
    // A frame no earlier than `ms` milliseconds from now.
    void requestIn(qint64 ms);
    bool isPending() const { return m_wanted; }
    // Runs a frame that may run now, painting included, instead of in a later turn of the event
    // loop: the reading's handler calls it once it has sent the next command.
    void runIfDue();
    // Runs a wanted frame whatever the interval: for a reading after a pause, which is never held.
    void runNow();

signals:
    void frame();

private:
    void run();
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastFrame = -1'000'000;  // on m_clock, in ms
    qint64 m_earliest = 0;            // a wanted frame may run from then on
    bool m_wanted = false;
    int m_intervalMs;
};

// Makes `view` show its changes in the frames of `next` instead of those of `current`, deleting a
// pacer that the view made for itself.
template <class View>
void SwitchFramePacer(FramePacer*& current, FramePacer* next, View* view, void (View::*showFrame)(), bool changed)
{
    if (current) {
        QObject::disconnect(current, nullptr, view, nullptr);
        if (current->parent() == view)
            delete current;
    }
    current = next;
    QObject::connect(current, &FramePacer::frame, view, showFrame);
    if (changed)
        current->request();
}

// What a view that draws itself less often than every frame keeps: when it was last drawn.
class FrameCadence {
public:
    explicit FrameCadence(int intervalMs) : m_intervalMs(intervalMs) {}
    // True when the view may draw in this frame; otherwise the pacer is asked for a later one.
    bool due(FramePacer& pacer);
    int intervalMs() const { return m_intervalMs; }
    void setIntervalMs(int ms) { m_intervalMs = ms; }

private:
    QElapsedTimer m_last;
    int m_intervalMs;
};
