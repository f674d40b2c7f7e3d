// Cost of the log's wrapping at a million entries: the wrap loop itself (ns per character), and what
// a width change costs the view: a resize step, and a width that flips between two values as the
// large reading's width changes.
//
//   build/bin/bench_logwrap [entries=1000000]
#include "ranging/logtext.h"
#include "ranging/logview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// Runs the event loop until the view has nothing left to do, up to `limitMs`; returns how long it took.
double Settle(LogView& log, int limitMs)
{
    QElapsedTimer t;
    t.start();
    do
        QApplication::processEvents();
    while (log.hasPendingAppends() && t.elapsed() < limitMs);
    return t.nsecsElapsed() / 1e6;
}

// One width change as the window's layout makes it: the resize, then the paint that follows.
double ResizeMs(LogView& log, int width)
{
    QElapsedTimer t;
    t.start();
    log.resize(width, log.height());
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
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

    // The wrap loop alone, through the model's full wrap, at a few widths.
    {
        QFont font;
        font.setStyleStrategy(QFont::PreferNoShaping);
        font.setKerning(false);
        CharAdvances advances(font);
        LogText model;
        model.append(text);
        for (const int width : {300, 700, 1000}) {
            QElapsedTimer t;
            t.start();
            model.setWidth(width, &advances);
            const double ns = double(t.nsecsElapsed());
            std::printf("  full wrap at %4d px: %7.1f ms, %.2f ns per character, %d lines\n", width, ns / 1e6,
                        ns / double(text.size()), model.lineCount());
        }
    }

    LogView log;
    log.resize(900, 300);
    log.show();
    log.appendToLastLine(text);
    Settle(log, 60'000);

    // Resize steps, as a user drags the window's edge: each a new width.
    Spread steps;
    constexpr int kSteps = 20;
    for (int i = 0; i < kSteps; ++i)
        steps.add(ResizeMs(log, 900 - 7 * (i + 1)), kSteps);
    std::printf("  resize step (following the end): mean %.2f ms, worst %.2f ms\n", steps.mean, steps.worst);

    // The same, scrolled to the middle.
    log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    Spread middle;
    for (int i = 0; i < kSteps; ++i)
        middle.add(ResizeMs(log, 760 + 7 * (i + 1)), kSteps);
    std::printf("  resize step (scrolled to the middle): mean %.2f ms, worst %.2f ms\n", middle.mean, middle.worst);
    log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum());

    // Two widths in turn, with readings appended between the changes as in continuous measurement.
    Spread flips;
    constexpr int kFlips = 40;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < kFlips; ++i) {
        for (int e = 0; e < 30; ++e)
            log.appendToLastLine(Entry(e));
        flips.add(ResizeMs(log, i % 2 ? 700 : 640), kFlips);
    }
    Settle(log, 60'000);
    std::printf("  width flipping between two values: mean %.2f ms, worst %.2f ms per change\n", flips.mean,
                flips.worst);
    return 0;
}
