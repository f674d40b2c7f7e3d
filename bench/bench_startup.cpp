// Start-up of the ranging console without a settings file and without a serial device:
//  1. in process: creating the window and running its show sequence with fake services, up to the
//     first shown frame;
//  2. the real program: spawned offscreen from a copy in an empty folder, with an empty port table,
//     until it has shown its window and ended (ZELVOR_BENCH_QUIT_AFTER_SHOW).
// Prints figures; asserts nothing.
#include "ranging/mainwindow.h"
#include "support/fakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Figures {
    double median, min, max;
};

Figures Summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

double InProcessStart(const QString& folder)
{
    FakeSerialPort port;
    FakeProbe probe;
    FakeTick tick;
    FakeClock clock;
    FakeSounds sounds;
    FakeDialogs dialogs;
    const ConsoleServices services{port, probe, tick, clock, sounds, dialogs, folder + "/Zelvor.INI"};
    QElapsedTimer timer;
    timer.start();
    TfrmMain window(services);
    window.FormShow();
    QApplication::processEvents();  // the first frame
    return timer.nsecsElapsed() / 1e6;
}

// Wall time of one run of the program and its peak resident memory in KiB.
bool SpawnedStart(const QByteArray& program, const QByteArray& config, double& ms, long& maxRssKiB)
{
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("QT_QPA_PLATFORM=") && !entry.startsWith("XDG_CONFIG_HOME=")) env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_CONFIG_HOME=" + config);
    env.push_back("ZELVOR_BENCH_QUIT_AFTER_SHOW=1");
    std::vector<char*> envp;
    for (QByteArray& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray path = program;
    char* argv[] = {path.data(), nullptr};

    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    ms = timer.nsecsElapsed() / 1e6;
    maxRssKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer appTimer;
    appTimer.start();
    QApplication app(argc, argv);
    std::printf("QApplication created: %.1f ms\n", appTimer.nsecsElapsed() / 1e6);

    QTemporaryDir dir;
    const int runs = 20;
    std::vector<double> times;
    double first = 0.0;
    for (int i = 0; i <= runs; ++i) {
        const double ms = InProcessStart(dir.path());
        if (i == 0)
            first = ms;
        else
            times.push_back(ms);
        QFile::remove(dir.filePath("Zelvor.INI"));
    }
    const Figures inProcess = Summarise(times);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("in process, window created and shown: first %.1f ms; then median %.1f ms (min %.1f, max %.1f) over %d runs\n",
                first, inProcess.median, inProcess.min, inProcess.max, runs);
    std::printf("in process, peak resident memory: %.1f MiB\n", self.ru_maxrss / 1024.0);

    const QString built = QCoreApplication::applicationDirPath() + "/Zelvor";
    if (!QFile::exists(built)) {
        std::printf("program: %s not built, skipped\n", qPrintable(built));
        return 0;
    }
    QTemporaryDir programDir;
    const QString program = programDir.filePath("Zelvor");
    QFile::copy(built, program);
    QDir(programDir.path()).mkpath("config/comports");  // an empty port table: no serial device
    const QByteArray config = QFile::encodeName(programDir.filePath("config"));

    std::vector<double> spawned;
    long peak = 0;
    for (int i = 0; i < 10; ++i) {
        double ms = 0.0;
        long rss = 0;
        if (!SpawnedStart(QFile::encodeName(program), config, ms, rss)) {
            std::printf("program: run %d failed\n", i);
            return 0;
        }
        spawned.push_back(ms);
        QFile::remove(programDir.filePath("Zelvor.INI"));
        peak = std::max(peak, rss);
    }
    const Figures whole = Summarise(spawned);
    std::printf("program, start to window shown and ended: median %.1f ms (min %.1f, max %.1f) over %zu runs\n",
                whole.median, whole.min, whole.max, spawned.size());
    std::printf("program, peak resident memory: %.1f MiB\n", peak / 1024.0);
    return 0;
}
