// Continuous measurement at the module's pace: the real window at its designed size (log, chart and
// value labels shown, log format "DD.DDD(TT.TTT)", the log already holding 100,000 entries) and the
// real serial link, against a simulated module in a child process that answers each measurement
// command after a set delay on a pseudo-terminal. A bare request/response loop over the same kind of
// link runs in the same run. Prints readings per second of both, their ratio, and this process's CPU
// time per 1,000 readings.
//
//   build/bin/bench_pace [seconds=20] [prefill=100000] [delays in ms=17.8,1.48]
//
// BENCH_PACE_LARGE=1: the large reading is shown, and the module's distances alternate between
// 9.876 m and 12.345 m, so that the reading's width, and with it the log's, changes with the frames.
// BENCH_PACE_PROBE=1: the event loop's stalls are measured too (stallprobe.h); the probe's wake-ups
// cost a little CPU of their own.
//
// The platform is QT_QPA_PLATFORM when set (xcb under Xvfb, say), offscreen otherwise.
#include "common/framer.h"
#include "common/platform.h"
#include "common/portprobe.h"
#include "common/profilefile.h"
#include "common/seriallink.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/logview.h"
#include "ranging/mainwindow.h"
#include "ranging/stepchart.h"

#include <QCheckBox>
#include <QLabel>
#include "stallprobe.h"
#include "support/fakes.h"
#include "support/pty.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ClockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ProcessCpuSeconds()
{
    return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double ThreadCpuSeconds()
{
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double SystemCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

// Thread CPU spent handling each kind of event, when asked for (BENCH_PACE_EVENTS=1).
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool enabled = false;
    std::map<int, std::pair<double, long>> byType;  // event type -> CPU seconds, count
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!enabled || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double start = ThreadCpuSeconds();
        const bool result = QApplication::notify(receiver, event);
        auto& entry = byType[event->type()];
        entry.first += ThreadCpuSeconds() - start;
        ++entry.second;
        --m_depth;
        return result;
    }

private:
    int m_depth = 0;
};

// Counts a widget's changes of width.
struct WidthChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* resize = static_cast<QResizeEvent*>(event);
            count += resize->size().width() != resize->oldSize().width() ? 1 : 0;
        }
        return false;
    }
};

// The module: runs in its own process on the master side. Probe and status commands are answered
// at once, each measurement command `delay` seconds after it arrived, in order.
[[noreturn]] void RunModule(int master, double delay, bool alternate)
{
    std::deque<std::pair<double, char>> due;
    int distanceMm = 12345;
    bool narrow = false;
    char buffer[256];
    while (true) {
        double wait = -1;
        if (!due.empty())
            wait = std::max(0.0, due.front().first - Now());
        pollfd pfd{master, POLLIN, 0};
        timespec timeout{time_t(wait), long((wait - double(time_t(wait))) * 1e9)};
        const int ready = ppoll(&pfd, 1, wait < 0 ? nullptr : &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            _exit(0);
        if (ready > 0) {
            if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))
                _exit(0);
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                _exit(0);
            const double at = Now();
            QByteArray now;
            for (ssize_t i = 0; i < n; ++i) {
                switch (buffer[i]) {
                case 'C': now += "OK!\r\n"; break;
                case 'O': now += "OK!\r\n"; break;
                case 'S': now += "S:25.4`C,12.1V\r\n"; break;
                case 'D': case 'F': case 'M': due.emplace_back(at + delay, buffer[i]); break;
                default: break;
                }
            }
            if (!now.isEmpty() && write(master, now.constData(), size_t(now.size())) < 0)
                _exit(0);
        }
        while (!due.empty() && due.front().first <= Now()) {
            distanceMm = 12000 + (distanceMm - 12000 + 7) % 3000;
            if (alternate) {
                narrow = !narrow;
                distanceMm = narrow ? 9876 : 12345;
            }
            const QByteArray line = QByteArray(1, due.front().second) + ": "
                                    + QByteArray::number(distanceMm / 1000.0, 'f', 3) + "m\r\n";
            due.pop_front();
            if (write(master, line.constData(), size_t(line.size())) < 0)
                _exit(0);
        }
    }
}

struct Module {
    PtyDevice device;
    pid_t pid = -1;
    Module(double delay, bool alternate)
    {
        std::fflush(stdout);
        pid = fork();
        if (pid == 0)
            RunModule(device.masterFd(), delay, alternate);
    }
    ~Module()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Figures {
    double perSecond = 0;
    double cpuPerThousand = 0;  // seconds of process CPU per 1,000 readings
    double cpuShare = 0;        // of one core
};

// Send a command, read its line, and again, as fast as the module allows.
Figures BareLoop(const QString& path, double seconds)
{
    const int fd = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return {};
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIOFLUSH);
    char buffer[256];
    auto exchange = [&] {
        if (write(fd, "D", 1) != 1)
            return false;
        while (true) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            if (buffer[n - 1] == '\n')
                return true;
        }
    };
    for (int i = 0; i < 5; ++i)
        exchange();
    const double start = Now();
    const double cpuStart = ProcessCpuSeconds();
    long count = 0;
    while (Now() - start < seconds && exchange())
        ++count;
    const double elapsed = Now() - start;
    const double cpu = ProcessCpuSeconds() - cpuStart;
    close(fd);
    return {count / elapsed, cpu / std::max(1L, count) * 1000, cpu / elapsed};
}

// Runs the event loop as the program's own would, sleeping while nothing happens.
void Turn(QApplication&, double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The measured span, under a name of its own for a profiler's filter
// (valgrind --tool=callgrind --toggle-collect='*MeasuredTurn*').
[[gnu::noinline]] void MeasuredTurn(QApplication& app, double seconds)
{
    Turn(app, seconds);
}

Figures Console(QApplication& app, const QString& slave, double seconds, int prefill)
{
    TempComPorts ports;
    ports.link(3, slave);
    QTemporaryDir dir;
    const QString ini = dir.filePath("Zelvor.INI");
    {
        ProfileFile file(ini);
        file.writeInteger("Form", "Width", 1276);
        file.writeInteger("Form", "Height", 719);
        file.writeInteger("Form", "Left", 0);
        file.writeInteger("Form", "Top", 0);
        file.writeString("Parameter", "Data Format", "DD.DDD(TT.TTT)");
        file.writeString("Parameter", "ComNum", "Com3");
    }
    SerialLink link(std::make_unique<LineFramer>());
    DevicePortProbe probe;
    MonotonicTick tick;
    SystemClock clock;
    SoundEffectPlayer sounds;
    FakeDialogs dialogs;
    TfrmMain window(ConsoleServices{link, probe, tick, clock, sounds, dialogs, ini});
    window.FormShow();
    if (!window.btnAutoData->isEnabled()) {
        std::printf("  module not found: %s\n", qPrintable(window.StatusBar->panelText(2)));
        return {};
    }
    // Parts of the window left out, to see what each costs: BENCH_PACE_OFF=chart,sound,log,labels.
    const QByteArrayList off = qgetenv("BENCH_PACE_OFF").split(',');
    if (off.contains("chart"))
        window.chkChart->setChecked(false);
    if (off.contains("sound"))
        window.chkSound->setChecked(false);
    if (off.contains("log"))
        window.memoContent->hide();
    if (off.contains("labels"))
        for (QWidget* label : {static_cast<QWidget*>(window.lblMeasure), static_cast<QWidget*>(window.lblTime)})
            label->setUpdatesEnabled(false);
    for (int i = 0; i < prefill; ++i)
        window.AppendToLastLine(QStringLiteral("12.345m(0.025s) "));
    Turn(app, 0.5);
    if (qEnvironmentVariableIsSet("BENCH_PACE_LARGE"))
        window.Image5Click();
    StallProbe stalls;
    WidthChanges logWidths;
    window.memoContent->installEventFilter(&logWidths);

    window.btnAutoDataClick();
    Turn(app, 2.0);  // warm up: the status reply, the first frames, caches
    auto* timing = static_cast<TimingApplication*>(&app);
    timing->byType.clear();
    timing->enabled = qEnvironmentVariableIsSet("BENCH_PACE_EVENTS");
    int wakeUps = 0;
    const QMetaObject::Connection awake = QObject::connect(QAbstractEventDispatcher::instance(),
                                                           &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    const int countStart = window.st.MeasureCount;
    const double cpuStart = ProcessCpuSeconds();
    const double systemStart = SystemCpuSeconds();
    const double threadStart = ThreadCpuSeconds();
    const bool probing = qEnvironmentVariableIsSet("BENCH_PACE_PROBE");
    if (probing)
        stalls.start();
    const double start = Now();
    MeasuredTurn(app, seconds);
    const double elapsed = Now() - start;
    const StallProbe::Figures stalled = stalls.stop();
    // For a profiler's time filter (perf report --time): the measured span on the monotonic clock.
    if (qEnvironmentVariableIsSet("BENCH_PACE_SPAN"))
        std::printf("  span %.6f,%.6f\n", start, start + elapsed);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double system = SystemCpuSeconds() - systemStart;
    const double thread = ThreadCpuSeconds() - threadStart;
    const int readings = window.st.MeasureCount - countStart;
    QObject::disconnect(awake);
    timing->enabled = false;
    for (const auto& [type, entry] : timing->byType)
        std::printf("  event type %3d: %.3f ms per reading, %.2f events per reading\n", type,
                    entry.first * 1000 / std::max(1, readings), double(entry.second) / std::max(1, readings));
    std::printf("  (per 1,000 readings: %.3f s in the kernel, %.3f s on the window's thread; %.1f event-loop "
                "wake-ups per reading)\n",
                system / std::max(1, readings) * 1000, thread / std::max(1, readings) * 1000,
                double(wakeUps) / std::max(1, readings));
    window.btnAutoDataClick();
    Turn(app, 0.2);
    std::printf("  (%d readings, %d chart redraws, log %lld characters, log width changes seen: %d)\n", readings,
                window.Chart1->replotCount(), qint64(window.memoContent->logText().size()), logWidths.count);
    if (probing)
        std::printf("  stalls: longest %.1f ms, %d over 50 ms, %.0f ms in stalls over 10 ms (%d probes)\n",
                    stalled.longestMs, stalled.over50, stalled.over10Ms, stalled.probes);
    return {readings / elapsed, cpu / std::max(1, readings) * 1000, cpu / elapsed};
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const int prefill = argc > 2 ? std::atoi(argv[2]) : 100'000;
    QList<double> delays{17.8, 1.48};
    if (argc > 3) {
        delays.clear();
        for (const QByteArray& d : QByteArray(argv[3]).split(','))
            delays << d.toDouble();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Children first: the modules are forked before Qt starts any thread.
    std::vector<std::unique_ptr<Module>> modules;
    const bool alternate = qEnvironmentVariableIsSet("BENCH_PACE_LARGE");
    for (double delay : delays)
        modules.push_back(std::make_unique<Module>(delay / 1000.0, alternate));

    TimingApplication app(argc, argv);
    std::printf("platform %s, %.0f s per measurement, log prefilled with %d entries%s\n",
                qPrintable(QGuiApplication::platformName()), seconds, prefill,
                alternate ? ", large reading shown, readings 9.876 m and 12.345 m in turn" : "");
    for (int i = 0; i < delays.size(); ++i) {
        const QString slave = modules[size_t(i)]->device.slavePath();
        std::printf("module answering %.2f ms after each command:\n", delays[i]);
        const Figures bare = BareLoop(slave, seconds);
        std::printf("  bare loop: %.1f readings/s, CPU %.3f s per 1,000\n", bare.perSecond, bare.cpuPerThousand);
        const Figures console = Console(app, slave, seconds, prefill);
        std::printf("  console:   %.1f readings/s (%.3f of the bare loop), CPU %.3f s per 1,000 (%.1f %% of a core)\n",
                    console.perSecond, console.perSecond / bare.perSecond, console.cpuPerThousand,
                    console.cpuShare * 100);
    }
    return 0;
}
