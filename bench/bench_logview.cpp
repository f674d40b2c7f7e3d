// Cost of log appends over a long run: a million 8-character entries into the measurement log,
// the event loop running between appends as it does between packets, so the frame flushes, layout
// and painting are paid for. Prints the mean per append for the first and the last 100,000.
#include "ranging/logview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include "support/peakmemory.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogView log;
    log.resize(800, 300);
    log.show();
    QApplication::processEvents();

    constexpr int kEntries = 1'000'000;
    constexpr int kWindow = 100'000;
    const QString entries[] = {QStringLiteral("1.234m "), QStringLiteral("12.345m "),
                               QStringLiteral("0.998m "), QStringLiteral("123.456m ")};
    // The event loop alone, for comparison: what each packet costs before any log work.
    QElapsedTimer idle;
    idle.start();
    for (int i = 0; i < kWindow; ++i)
        QApplication::processEvents();
    const double idleNs = double(idle.nsecsElapsed()) / kWindow;

    QElapsedTimer total;
    total.start();
    QElapsedTimer window;
    double firstNs = 0, lastNs = 0;
    // Event-loop passes that took long are the frames that showed the gathered entries.
    struct Frames {
        int count = 0;
        qint64 ns = 0;
        qint64 worstNs = 0;
    } frames[2];
    QElapsedTimer pass;
    for (int i = 0; i < kEntries; ++i) {
        if (i == 0 || i == kEntries - kWindow)
            window.start();
        log.appendToLastLine(entries[i % 4]);
        pass.start();
        QApplication::processEvents();
        const qint64 passNs = pass.nsecsElapsed();
        if (passNs > 200'000 && (i < kWindow || i >= kEntries - kWindow)) {
            Frames& f = frames[i < kWindow ? 0 : 1];
            ++f.count;
            f.ns += passNs;
            f.worstNs = std::max(f.worstNs, passNs);
        }
        if (i == kWindow - 1)
            firstNs = double(window.nsecsElapsed()) / kWindow;
    }
    lastNs = double(window.nsecsElapsed()) / kWindow;
    const double totalS = total.nsecsElapsed() / 1e9;

    // A steady 1,000 readings a second on top of the long log: 16 entries per frame, then the frame.
    constexpr int kSteadyFrames = 300;
    qint64 steadyNs = 0;
    for (int frame = 0; frame < kSteadyFrames; ++frame) {
        for (int i = 0; i < 16; ++i)
            log.appendToLastLine(entries[i % 4]);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 17) {
            pass.start();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
            if (pass.nsecsElapsed() > 100'000)
                steadyNs += pass.nsecsElapsed();
        }
    }

    QElapsedTimer text;
    text.start();
    const qsizetype chars = log.logText().size();
    const double logTextMs = text.nsecsElapsed() / 1e6;

    std::printf("log appends: %d entries, %lld characters, %d display lines\n", kEntries,
                static_cast<long long>(chars), log.displayLineCount());
    std::printf("  mean per append, first %d: %.2f us\n", kWindow, firstNs / 1000);
    std::printf("  mean per append, last  %d: %.2f us\n", kWindow, lastNs / 1000);
    for (int w = 0; w < 2; ++w)
        std::printf("  frames showing entries, %s %d: %d, mean %.2f ms, worst %.2f ms\n",
                    w == 0 ? "first" : "last ", kWindow, frames[w].count,
                    frames[w].count ? frames[w].ns / 1e6 / frames[w].count : 0.0,
                    frames[w].worstNs / 1e6);
    std::printf("  at 1,000 readings/s after that: %.2f ms of work per frame\n",
                steadyNs / 1e6 / kSteadyFrames);
    std::printf("  (the event loop alone, per pass: %.2f us)\n", idleNs / 1000);
    std::printf("  whole run: %.1f s; logText() of the full log: %.1f ms\n", totalS, logTextMs);
    std::printf("  peak memory (ru_maxrss): %.1f MB\n", PeakRssKb() / 1024.0);
    return 0;
}
