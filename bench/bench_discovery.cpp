// Port discovery through the real device probe and serial link: Com1 to Com255 with no device at
// all, and with one present port whose device never answers.
//
//   build/bin/bench_discovery [rounds=20]
#include "common/framer.h"
#include "common/portprobe.h"
#include "common/seriallink.h"
#include "ranging/consolewidgets.h"
#include "ranging/mainwindow.h"
#include "support/fakes.h"
#include "support/pty.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    double ms;
    QString panel;
};

Run Discover(TfrmMain& window)
{
    QElapsedTimer timer;
    timer.start();
    window.BitBtn1Click();
    return {timer.nsecsElapsed() / 1e6, window.StatusBar->panelText(2)};
}

void Report(const char* what, std::vector<double> ms, const QString& panel)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: %zu rounds, median %.2f ms, min %.2f ms, max %.2f ms; panel 2: %s\n", what, ms.size(),
                ms[ms.size() / 2], ms.front(), ms.back(), qPrintable(panel));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    TempComPorts ports;  // an empty port table: no device behind any name
    QTemporaryDir dir;
    SerialLink link(std::make_unique<LineFramer>());
    DevicePortProbe probe;
    FakeTick tick;
    FakeClock clock;
    FakeSounds sounds;
    FakeDialogs dialogs;
    TfrmMain window(ConsoleServices{link, probe, tick, clock, sounds, dialogs, dir.filePath("Zelvor.INI")});
    window.Timer_WatchState->stop();

    std::vector<double> none;
    QString panel;
    for (int i = 0; i < rounds; ++i) {
        const Run run = Discover(window);
        none.push_back(run.ms);
        panel = run.panel;
    }
    Report("Com1-Com255, no device", none, panel);

    // One present port (a pseudo-terminal nobody answers on): two full waits.
    PtyDevice silent;
    ports.link(7, silent.slavePath());
    std::vector<double> one;
    for (int i = 0; i < std::min(rounds, 3); ++i) {
        const Run run = Discover(window);
        one.push_back(run.ms);
        panel = run.panel;
        silent.drain();
    }
    Report("Com1-Com255, Com7 present without module", one, panel);
    std::printf("errors shown: %lld\n", static_cast<long long>(dialogs.errors.size()));
    return 0;
}
