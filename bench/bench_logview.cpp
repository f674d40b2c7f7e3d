// Cost of log appends over a long run: a million 8-character entries into the measurement log,
// the event loop running between appends as it does between packets, so the frame flushes, layout
// and painting are paid for. Prints the mean per append for the first and the last 100,000.
#include "ranging/logview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <cstdio>
#include <sys/resource.h>

namespace {
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}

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
    for (int i = 0; i < kEntries; ++i) {
        if (i == 0 || i == kEntries - kWindow)
            window.start();
        log.appendToLastLine(entries[i % 4]);
        QApplication::processEvents();
        if (i == kWindow - 1)
            firstNs = double(window.nsecsElapsed()) / kWindow;
    }
    lastNs = double(window.nsecsElapsed()) / kWindow;
    const double totalS = total.nsecsElapsed() / 1e9;

    QElapsedTimer text;
    text.start();
    const qsizetype chars = log.logText().size();
    const double logTextMs = text.nsecsElapsed() / 1e6;

    std::printf("log appends: %d entries, %lld characters, %d paragraphs shown\n", kEntries,
                static_cast<long long>(chars), log.document()->blockCount());
    std::printf("  mean per append, first %d: %.2f us\n", kWindow, firstNs / 1000);
    std::printf("  mean per append, last  %d: %.2f us\n", kWindow, lastNs / 1000);
    std::printf("  (the event loop alone, per pass: %.2f us)\n", idleNs / 1000);
    std::printf("  whole run: %.1f s; logText() of the full log: %.1f ms\n", totalS, logTextMs);
    std::printf("  peak memory (ru_maxrss): %.1f MB\n", peakRssKb() / 1024.0);
    return 0;
}
