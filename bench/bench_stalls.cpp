// Event-loop stalls of the real window with a long log: the console's window at its designed size,
// its log prefilled with a million entries, measured with a probe from another thread (stallprobe.h)
// while
//   - the window is resized step by step, as a user drags its edge;
//   - the large reading is shown and hidden (a click on the reading);
//   - readings of changing width (9.876 m, 12.345 m in turn) arrive at the slow module's pace with
//     the large reading shown, so that the log's width changes with the reading's.
// Prints, for each, the longest stall and the stalls longer than 50 ms.
//
//   build/bin/bench_stalls [prefill=1000000]
//
// The platform is QT_QPA_PLATFORM when set (xcb under Xvfb, say), offscreen otherwise.
#include "common/profilefile.h"
#include "ranging/consolewidgets.h"
#include "ranging/logview.h"
#include "ranging/mainwindow.h"
#include "stallprobe.h"
#include "support/fakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <time.h>
#include <functional>

namespace {

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest single event the window's thread handled, in its own CPU time: a stall that the
// machine's other work cannot have lengthened.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    double longestCpuMs = 0;
    QString longestWhat;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double start = ThreadCpuMs();
        // Taken before: the event may delete its receiver.
        const int type = event->type();
        const char* className = receiver->metaObject()->className();
        const bool result = QApplication::notify(receiver, event);
        const double ms = ThreadCpuMs() - start;
        if (ms > longestCpuMs) {
            longestCpuMs = ms;
            longestWhat = QStringLiteral("event %1 to a %2").arg(type).arg(QLatin1String(className));
        }
        --m_depth;
        return result;
    }
    void reset()
    {
        longestCpuMs = 0;
        longestWhat.clear();
    }

private:
    int m_depth = 0;
};

void Turn(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Report(const char* what, const StallProbe::Figures& f, const QString& extra = {})
{
    auto* app = static_cast<TimingApplication*>(qApp);
    std::printf("  %s%s:\n    longest stall %.1f ms, %d stalls over 50 ms, %.0f ms in stalls over 10 ms (%d probes); "
                "longest event %.1f ms of CPU (%s)\n",
                what, qPrintable(extra), f.longestMs, f.over50, f.over10Ms, f.probes, app->longestCpuMs,
                qPrintable(app->longestWhat));
    app->reset();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int prefill = argc > 1 ? std::atoi(argv[1]) : 1'000'000;

    QTemporaryDir dir;
    FakeSerialPort port;
    FakeProbe probe;
    FakeTick tick;
    FakeClock clock;
    FakeSounds sounds;
    FakeDialogs dialogs;
    {
        ProfileFile ini(dir.filePath("Zelvor.INI"));
        ini.writeInteger("Form", "Width", 1276);
        ini.writeInteger("Form", "Height", 719);
        ini.writeString("Parameter", "Data Format", "DD.DDD(TT.TTT)");
    }
    TfrmMain window(ConsoleServices{port, probe, tick, clock, sounds, dialogs, dir.filePath("Zelvor.INI")});
    window.Timer_WatchState->stop();
    window.FormShow();
    Turn(200);

    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < prefill; ++i)
        window.AppendToLastLine(QStringLiteral("12.345m(0.025s) "));
    Turn(500);
    std::printf("platform %s, log prefilled with %d entries (%lld characters) in %.1f s, log %d px wide\n",
                qPrintable(QGuiApplication::platformName()), prefill, qint64(window.memoContent->logText().size()),
                fill.nsecsElapsed() / 1e9, window.memoContent->width());

    StallProbe stalls;
    app.reset();
    stalls.start();
    Turn(1000);
    Report("idle, for comparison (1 s)", stalls.stop());

    // Resize steps: narrower by 9 px each 40 ms, then wider again.
    const QSize designed = window.size();
    stalls.start();
    for (int i = 1; i <= 30; ++i) {
        window.resize(designed.width() - 9 * i, designed.height());
        Turn(40);
    }
    for (int i = 29; i >= 0; --i) {
        window.resize(designed.width() - 9 * i, designed.height());
        Turn(40);
    }
    Turn(300);
    Report("60 resize steps of 9 px, 40 ms apart", stalls.stop());

    // A reading on the large label, then the label shown and hidden.
    tick.now += 20;
    port.deliver("D: 12.345m\r\n");
    Turn(200);
    stalls.start();
    for (int i = 0; i < 10; ++i) {
        window.Image5Click();
        Turn(300);
    }
    Report("large reading shown and hidden, 10 times", stalls.stop());

    // Readings of alternating width at the slow module's pace, the large reading shown.
    window.Image5Click();
    Turn(300);
    int delivered = 0;
    const int widthBefore = window.memoContent->width();
    int widths = 0;
    int lastWidth = widthBefore;
    QTimer readings;
    readings.setTimerType(Qt::PreciseTimer);
    QObject::connect(&readings, &QTimer::timeout, [&] {
        tick.now += 18;
        port.deliver(delivered++ % 2 ? "D: 12.345m\r\n" : "D: 9.876m\r\n");
        if (window.memoContent->width() != lastWidth) {
            lastWidth = window.memoContent->width();
            ++widths;
        }
    });
    stalls.start();
    readings.start(18);
    Turn(10'000);
    readings.stop();
    Report("10 s of readings 9.876 m / 12.345 m, large reading shown", stalls.stop(),
           QStringLiteral(", %1 readings, the log's width changed %2 times").arg(delivered).arg(widths));
    return 0;
}
