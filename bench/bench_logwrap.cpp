// Cost of the log's wrapping at a million entries: the wrap loop itself (ns per character), and what
// a width change costs the view: a resize step, and a width that flips between two values as the
// large reading's width changes. For each change: the change itself with its paint, the longest
// turn of the event loop after it, and how long until the whole log is wrapped at the new width.
//
//   build/bin/bench_logwrap [entries=1000000]
#include "ranging/logtext.h"
#include "ranging/logview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace {

QString Entry(int i)
{
    return QString::number((i * 7919) % 99'000 / 1000.0 + 0.5, 'f', 3) + QStringLiteral("m(0.025s) ");
}

struct Spread {
    double mean = 0;
    double worst = 0;
    void add(double ms, int n)
    {
        mean += ms / n;
        worst = std::max(worst, ms);
    }
};

struct Steps {
    Spread change, turn, settled;
    void print(const char* what) const
    {
        std::printf("  %s:\n    the change and its paint %.2f ms (worst %.2f), longest turn after it %.2f ms "
                    "(worst %.2f), all wrapped after %.1f ms (worst %.1f)\n",
                    what, change.mean, change.worst, turn.mean, turn.worst, settled.mean, settled.worst);
    }
};

bool Busy(const LogView& log)
{
    return log.hasPendingWrap() || log.hasPendingAppends();
}

void Resize(LogView& log, int width, Steps& steps, int n)
{
    QElapsedTimer t;
    t.start();
    log.resize(width, log.height());
    log.viewport()->repaint();
    steps.change.add(t.nsecsElapsed() / 1e6, n);
    double longest = 0;
    while (log.hasPendingWrap()) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents();
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    steps.turn.add(longest, n);
    steps.settled.add(t.nsecsElapsed() / 1e6, n);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1'000'000;

    QString text;
    for (int i = 0; i < entries; ++i)
        text += Entry(i);
    std::printf("log: %d entries, %lld characters\n", entries, qint64(text.size()));

    // The wrap loop alone, through the model's full wrap, at a few widths; the first round warms up.
    {
        QFont font;
        font.setStyleStrategy(QFont::PreferNoShaping);
        font.setKerning(false);
        CharAdvances advances(font);
        LogText model;
        model.append(text);
        for (int round = 0; round < 2; ++round) {
            for (const int width : {300, 700, 1000}) {
                QElapsedTimer t;
                t.start();
                model.setWidth(width, &advances);
                const double ns = double(t.nsecsElapsed());
                if (round == 1)
                    std::printf("  full wrap at %4d px: %6.1f ms, %.2f ns per character, %d lines\n", width, ns / 1e6,
                                ns / double(text.size()), model.lineCount());
            }
        }
    }

    // The log inside a window that keeps its size, as the layout resizes it in the console.
    QWidget window;
    window.resize(1000, 300);
    LogView log(&window);
    log.resize(900, 300);
    window.show();
    log.appendToLastLine(text);
    while (Busy(log))
        QApplication::processEvents();

    // Painting what is on screen, whole, as after any width change.
    {
        QElapsedTimer t;
        t.start();
        constexpr int kPaints = 50;
        for (int i = 0; i < kPaints; ++i)
            log.viewport()->repaint();
        std::printf("  the view painted whole: %.2f ms\n", t.nsecsElapsed() / 1e6 / kPaints);
    }

    // Resize steps, as a user drags the window's edge: each a new width.
    constexpr int kSteps = 20;
    Steps steps;
    for (int i = 0; i < kSteps; ++i)
        Resize(log, 900 - 7 * (i + 1), steps, kSteps);
    steps.print("resize step, following the end");

    log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    Steps middle;
    for (int i = 0; i < kSteps; ++i)
        Resize(log, 760 + 7 * (i + 1), middle, kSteps);
    middle.print("resize step, scrolled to the middle");
    log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum());

    // Two widths in turn, with readings appended between the changes as in continuous measurement.
    constexpr int kFlips = 40;
    Steps flips;
    for (int i = 0; i < kFlips; ++i) {
        for (int e = 0; e < 30; ++e)
            log.appendToLastLine(Entry(e));
        while (Busy(log))
            QApplication::processEvents();
        Resize(log, i % 2 ? 700 : 640, flips, kFlips);
    }
    flips.print("a width flipping between two values, 30 readings between changes");
    return 0;
}
