// A million measurement replies through the console's packet handler into the real window
// (offscreen), continuous mode on. Prints throughput per block of 100,000 readings, chart redraws,
// whether the log kept its exact text, and peak memory.
//
//   build/bin/bench_readings [replies=1000000] [turn]
// turn: "1ms" (default) turns the event loop whenever a millisecond has passed, as it would between
// bursts of replies; a number N turns it after every N packets ("1": after each packet).
#include "common/conversions.h"
#include "common/profilefile.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "common/atomicfile.h"
#include "common/gbk.h"
#include "ranging/logfile.h"
#include "ranging/logview.h"
#include "ranging/mainwindow.h"
#include "ranging/stepchart.h"
#include "support/fakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "support/peakmemory.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The port of a module that answers at once: sends only count.
struct CountingPort : FakeSerialPort {
    qint64 sends = 0;
    void sendText(const QByteArray&) override { ++sends; }
};

struct SilentSounds : ISoundPlayer {
    qint64 played = 0;
    void play(const QString&) override { ++played; }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int replies = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const QByteArray turnArg = argc > 2 ? QByteArray(argv[2]) : QByteArray("1ms");
    const bool turnByTime = turnArg.endsWith("ms");
    const int turnEvery = std::max(1, turnByTime ? turnArg.chopped(2).toInt() : turnArg.toInt());

    QTemporaryDir dir;
    CountingPort port;
    FakeProbe probe;
    FakeTick tick;
    FakeClock clock;
    SilentSounds sounds;
    FakeDialogs dialogs;
    TfrmMain window(ConsoleServices{port, probe, tick, clock, sounds, dialogs, dir.filePath("Zelvor.INI")});
    window.Timer_WatchState->stop();
    // The form's own size, so that every panel of the tool bar is on screen.
    ProfileFile ini(window.services().settingsPath);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Width"), 1276);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Height"), 719);
    window.FormShow();  // the form's settings, no module anywhere, 500 zero points, shown
    app.processEvents();
    window.st.AutoOn = true;

    const QChar sep = LocaleDecimalSeparator();
    QString expectedLog;
    expectedLog.reserve(qsizetype(replies) * 9);
    std::vector<double> blockSeconds;
    const int block = 100'000;

    qint64 handlerNs = 0;
    qint64 loopNs = 0;
    qint64 lastTurnNs = 0;
    qint64 turns = 0;
    const int replotsBefore = window.Chart1->replotCount();
    QElapsedTimer total;
    QElapsedTimer blockTimer;
    total.start();
    blockTimer.start();
    for (int i = 1; i <= replies; ++i) {
        const int mm = 500 + (i * 7919) % 99'000;
        tick.now += 20;
        const QByteArray packet = "D: " + QByteArray::number(mm / 1000.0, 'f', 3) + "m\r\n";
        const qint64 t0 = total.nsecsElapsed();
        port.deliver(packet);
        const qint64 t1 = total.nsecsElapsed();
        handlerNs += t1 - t0;
        expectedLog += FormatFixed3(mm / 1000.0, sep) + QStringLiteral("m ");
        if (turnByTime ? t1 - lastTurnNs >= turnEvery * 1'000'000LL : i % turnEvery == 0) {
            app.processEvents();
            lastTurnNs = total.nsecsElapsed();
            loopNs += lastTurnNs - t1;
            ++turns;
        }
        if (i % block == 0) {
            blockSeconds.push_back(blockTimer.nsecsElapsed() / 1e9);
            blockTimer.restart();
        }
    }
    app.processEvents();
    const double seconds = total.nsecsElapsed() / 1e9;
    const int replots = window.Chart1->replotCount() - replotsBefore;

    std::printf("reading label on screen: %s\n", window.lblMeasure->isVisible() ? "yes" : "NO");
    std::printf("replies: %d, event loop turned every %d %s (%lld turns)\n", replies, turnEvery,
                turnByTime ? "ms" : "packet(s)", static_cast<long long>(turns));
    std::printf("overall: %.2f s, %.0f readings/s\n", seconds, replies / seconds);
    for (size_t b = 0; b < blockSeconds.size(); ++b)
        std::printf("  block %2zu: %.3f s (%.0f readings/s)\n", b + 1, blockSeconds[b], block / blockSeconds[b]);
    if (blockSeconds.size() >= 2)
        std::printf("last/first block: %.2f\n", blockSeconds.back() / blockSeconds.front());
    std::printf("time in the packet handler: %.2f s, in the event loop: %.2f s\n", handlerNs / 1e9, loopNs / 1e9);
    std::printf("chart redraws: %d in %.2f s (%.1f per second)\n", replots, seconds, replots / seconds);
    std::printf("readings counted: %d, commands sent: %lld, errors shown: %lld\n", window.st.MeasureCount,
                static_cast<long long>(port.sends), static_cast<long long>(dialogs.errors.size()));
    std::printf("log text exact: %s (%lld characters)\n", window.memoContent->logText() == expectedLog ? "yes" : "NO",
                static_cast<long long>(expectedLog.size()));
    std::printf("peak memory (max RSS): %.1f MB\n", PeakRssKb() / 1024.0);

    // Saving the whole log: memory held at the peak of the save beyond what the program held before.
    QTemporaryDir saveDir;
    auto extraForSave = [&](const std::function<void()>& save) {
        if (!ResetPeakRss())
            return -1.0;
        const long before = StatusKb("VmRSS");
        save();
        return (StatusKb("VmHWM") - before) / 1024.0;
    };
    const QString& logText = window.memoContent->logText();
    const double piecewise = extraForSave([&] { WriteLogFile(saveDir.filePath("log.txt"), logText); });
    // For comparison, the whole text turned into its file form at once.
    const double whole = extraForSave([&] {
        QString text = logText;
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        WriteWholeFile(saveDir.filePath("whole.txt"), ToGbk(text));
    });
    std::printf("saving the log (%.1f MB of text): %.1f MB more at the save's peak (the whole file form "
                "at once: %.1f MB)\n",
                logText.size() * 2 / 1048576.0, piecewise, whole);
    return 0;
}
