// From the module's CR LF on the pseudo-terminal to the reading painted in the window: single
// measurements over the real serial link with the simulated module, each a while after the last
// (lone readings: the window paints a reading at once when its last frame is older than a frame's
// interval; readings that stream in closer together are shown with the next frame).
//
//   build/bin/bench_latency [measurements=2000] [ms between measurements=100]
#include "common/framer.h"
#include "common/platform.h"
#include "common/profilefile.h"
#include "common/portprobe.h"
#include "common/seriallink.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/mainwindow.h"
#include "support/fakes.h"
#include "support/ranging_sim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the reading label paints.
struct PaintWatch : QObject {
    Clock::time_point painted;
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            painted = Clock::now();
            seen = true;
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int gapMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;

    TempComPorts ports;
    RangingModuleSim module(19200);
    module.setStepMm(1);
    ports.link(3, module.slavePath());
    module.start();

    QTemporaryDir dir;
    SerialLink link(std::make_unique<LineFramer>());
    DevicePortProbe probe;
    MonotonicTick tick;
    FakeClock clock;
    FakeSounds sounds;
    FakeDialogs dialogs;
    TfrmMain window(ConsoleServices{link, probe, tick, clock, sounds, dialogs, dir.filePath("Zelvor.INI")});
    window.Timer_WatchState->stop();
    // The form's own size, so that every panel of the tool bar is on screen.
    ProfileFile ini(window.services().settingsPath);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Width"), 1276);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Height"), 719);
    window.FormShow();
    app.processEvents();
    if (!window.btnOneData->isEnabled()) {
        std::printf("module not found: %s\n", qPrintable(window.StatusBar->panelText(2)));
        return 1;
    }

    PaintWatch watch;
    window.lblMeasure->installEventFilter(&watch);
    std::vector<double> handledUs;
    std::vector<double> paintedUs;
    QElapsedTimer guard;
    for (int i = 0; i < count; ++i) {
        // Let the status reply and any earlier paint settle first.
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < gapMs) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        const int before = window.st.MeasureCount;
        watch.seen = false;
        window.btnOneDataClick();
        guard.start();
        while (window.st.MeasureCount == before && guard.elapsed() < 2000) app.processEvents(QEventLoop::WaitForMoreEvents);
        const Clock::time_point handled = Clock::now();
        while (!watch.seen && guard.elapsed() < 2000) app.processEvents(QEventLoop::WaitForMoreEvents);
        if (window.st.MeasureCount == before || !watch.seen) {
            std::printf("measurement %d got no reading (count %d, painted %d, visible %d)\n", i, window.st.MeasureCount, int(watch.seen), int(window.lblMeasure->isVisible()));
            return 1;
        }
        const Clock::time_point wire = module.lastReplyWritten();
        handledUs.push_back(std::chrono::duration<double, std::micro>(handled - wire).count());
        paintedUs.push_back(std::chrono::duration<double, std::micro>(watch.painted - wire).count());
    }

    auto report = [](const char* what, std::vector<double> us) {
        std::sort(us.begin(), us.end());
        std::printf("%s: median %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n", what, us[us.size() / 2] / 1000,
                    us[us.size() * 9 / 10] / 1000, us[us.size() * 99 / 100] / 1000, us.back() / 1000);
    };
    std::printf("%d single measurements over a pseudo-terminal, %d ms apart\n", count, gapMs);
    report("CR LF -> reading handled (labels set)", handledUs);
    report("CR LF -> reading label painted", paintedUs);
    return 0;
}
