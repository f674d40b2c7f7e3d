// How long the configuration tool's discovery takes: over Com1 to Com255 with no device present, and
// with one present port that has no module behind it. Prints figures, asserts nothing.
#include "common/framer.h"
#include "common/portprobe.h"
#include "common/seriallink.h"
#include "support/fakes.h"
#include "support/pty.h"
#include "support/wireless_sim.h"
#include "wireless/frames.h"
#include "wireless/wlconfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double Ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Times what the dialog spends in the link's calls.
struct TimedPort : ISerialPort {
    explicit TimedPort(ISerialPort& inner) : port(inner) {}
    ISerialPort& port;
    QElapsedTimer clock;
    qint64 sendNs = 0, waitNs = 0;
    int bytes = 0, waits = 0;

    template <class F>
    auto timed(qint64& total, F&& f)
    {
        clock.start();
        struct Add {
            QElapsedTimer& c;
            qint64& t;
            ~Add() { t += c.nsecsElapsed(); }
        } add{clock, total};
        return f();
    }

    void setComNumber(int n) override { port.setComNumber(n); }
    int comNumber() const override { return port.comNumber(); }
    void setBaud(int b) override { port.setBaud(b); }
    int baud() const override { return port.baud(); }
    void setLineSettings(int d, char p, int s) override { port.setLineSettings(d, p, s); }
    void setOpen(bool o) override { port.setOpen(o); }
    bool isOpen() const override { return port.isOpen(); }
    void discardInput() override { port.discardInput(); }
    void discardOutput() override { port.discardOutput(); }
    void sendText(const QByteArray& b) override { port.sendText(b); }
    void sendByte(quint8 b) override
    {
        // Counts each byte handed to the link and adds the time the call took to sendNs.
        ++bytes;
        timed(sendNs, [&] { port.sendByte(b); });
    }
    bool waitForText(const QByteArray& t, int ticks) override
    {
        ++waits;
        // Counts each wait and adds the time the call took to waitNs; the wait's own result is
        // passed back unchanged.
        return timed(waitNs, [&] { return port.waitForText(t, ticks); });
    }
    void abortWaits() override { port.abortWaits(); }
    void setPacketHandler(PacketHandler h) override { port.setPacketHandler(std::move(h)); }
    void setLinkLostHandler(LinkLostHandler h) override { port.setLinkLostHandler(std::move(h)); }
};

// Stands in for the real port probe and adds up how many presence checks discovery made and how
// long they took together.
struct TimedProbe : IPortProbe {
    DevicePortProbe probe;
    qint64 ns = 0;
    int calls = 0;
    bool isPresent(const QString& name) override
    {
        QElapsedTimer t;
        t.start();
        const bool present = probe.isPresent(name);
        ns += t.nsecsElapsed();
        ++calls;
        return present;
    }
};

struct Run {
    qint64 totalNs = 0;
    qint64 probeNs = 0;
    qint64 sendNs = 0;  // sendByte calls and the pauses after them
    qint64 waitNs = 0;
    int probes = 0, bytes = 0, waits = 0;
};

// Builds a fresh link, port wrapper, probe and window for each run, so only the ini file at
// iniPath carries over from one run to the next. One btnPortClick is the whole measured span; the
// counters read afterwards belong to that run alone.
Run Discover(const QString& iniPath)
{
    SerialLink link(std::make_unique<FixedSizeFramer>(kReplyPacketSize));
    TimedPort port(link);
    TimedProbe probe;
    FakeDialogs dialogs;
    FakeDesktop desktop;
    qint64 sleepNs = 0;
    // The pause hook really sleeps. Its time goes into sendNs, because Run counts the pauses after
    // byte sends together with the sends.
    WirelessServices services{port, probe, dialogs, desktop, iniPath, [&](int ms) {
                                  QElapsedTimer t;
                                  t.start();
                                  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                  sleepNs += t.nsecsElapsed();
                              }};
    TfrmWLConfig window(services);
    QElapsedTimer total;
    total.start();
    window.btnPortClick();
    Run run;
    run.totalNs = total.nsecsElapsed();
    run.probeNs = probe.ns;
    // sendNs is the sum of the timed sendByte calls and every pause the dialog asked for.
    run.sendNs = port.sendNs + sleepNs;
    run.waitNs = port.waitNs;
    run.probes = probe.calls;
    run.bytes = port.bytes;
    run.waits = port.waits;
    return run;
}

// Takes the runs by value so that sorting them by total time leaves the caller's vector as it was.
// The median is element size/2 after sorting, which is index 25 of 50 runs or index 2 of 5. The
// breakdown line describes that one run, and "rest" is whatever part of its total the probe, send
// and wait figures do not cover.
void Print(const char* what, std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.totalNs < b.totalNs; });
    const Run& median = runs[runs.size() / 2];
    std::printf("%s (%zu runs)\n", what, runs.size());
    std::printf("  total     min %8.2f ms  median %8.2f ms  max %8.2f ms\n", Ms(runs.front().totalNs),
                Ms(median.totalNs), Ms(runs.back().totalNs));
    std::printf("  median run: %d probes %.2f ms, %d bytes sent with pauses %.2f ms, %d waits %.2f ms, rest %.2f ms\n",
                median.probes, Ms(median.probeNs), median.bytes, Ms(median.sendNs), median.waits,
                Ms(median.waitNs), Ms(median.totalNs - median.probeNs - median.sendNs - median.waitNs));
}

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is constructed so that the window opens without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempComPorts ports;  // an empty port table: no real port of this machine is touched
    QTemporaryDir dir;
    // The ini file lives in the temporary folder, which is removed along with it when dir goes out
    // of scope.
    const QString iniPath = dir.filePath(QStringLiteral("System.ini"));

    std::vector<Run> none;
    // The case with no device is repeated 50 times; the cases with a present port run 5 times
    // each.
    for (int i = 0; i < 50; ++i) none.push_back(Discover(iniPath));
    Print("Discovery, Com1-Com255, no device present", none);

    {
        PtyDevice device;  // present, but no module answers
        // Com7 now resolves to the pty's slave side.
        ports.link(7, device.slavePath());
        std::vector<Run> silent;
        for (int i = 0; i < 5; ++i) {
            silent.push_back(Discover(iniPath));
            // Throws away what this run wrote to the pty, so that bytes from one run do not pile
            // up for the next.
            device.drain();
        }
        Print("Discovery, one present port (Com7) without a module", silent);
        // Takes Com7 out again, so the module section that follows scans with only Com9 present.
        ports.unlink(7);
    }

    {
        PtyDevice device;
        ports.link(9, device.slavePath());
        WirelessModuleSim sim(device);
        sim.start();
        std::vector<Run> found;
        for (int i = 0; i < 5; ++i) {
            // Each run starts without the ini file that the previous run may have written.
            QFile::remove(iniPath);
            // Clears the simulator's record so that the chunks read after the loop come only from
            // the last run.
            sim.clearFrames();
            found.push_back(Discover(iniPath));
        }
        Print("Discovery, module on Com9 found by the scan", found);
        // How the module received the last query frame: one chunk per byte means the pauses held.
        const auto chunks = sim.chunks();
        std::vector<double> gaps;
        // Each gap is the time in ms between the arrivals of two consecutive chunks, so n chunks
        // give n-1 gaps; sorting them yields the minimum and the median.
        for (size_t i = 1; i < chunks.size(); ++i)
            gaps.push_back(std::chrono::duration<double, std::milli>(chunks[i].at - chunks[i - 1].at).count());
        std::sort(gaps.begin(), gaps.end());
        // When a frame arrives in a single chunk there is no gap, and this line is left out.
        if (!gaps.empty())
            std::printf("  query frame arrived in %zu chunks; gap between chunks min %.2f ms, median %.2f ms\n",
                        chunks.size(), gaps.front(), gaps[gaps.size() / 2]);
        sim.stop();
    }
    return 0;
}
