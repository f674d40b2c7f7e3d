// The console window over the real serial link, talking to a simulated module on pseudo-terminals.
#include "common/framer.h"
#include "common/platform.h"
#include "common/portprobe.h"
#include "common/profilefile.h"
#include "common/seriallink.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/logview.h"
#include "ranging/mainwindow.h"
#include "support/fakes.h"
#include "support/pty.h"
#include "support/ranging_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// GCC marks an AddressSanitizer build with __SANITIZE_ADDRESS__, and Clang reports one through
// __has_feature, which is checked next.
#define ZELVOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVOR_ASAN 1
#endif
#endif

#ifdef ZELVOR_ASAN
// From the sanitizer runtime; its header is not always installed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the heap holds now (freed memory not counted).
qint64 HeapInUse()
{
#ifdef ZELVOR_ASAN
    // In a sanitizer build the sanitizer's allocator serves the heap, so the runtime's own count
    // of live bytes is read.
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // glibc's mallinfo2 splits live memory in two. uordblks counts bytes in use in arena chunks
    // and hblkhd counts bytes in separately mapped blocks, so large buffers are counted too.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// Runs events in slices of at most 5 ms until done() holds. done is checked before each slice, so
// a condition that already holds returns true without processing anything. A false result means
// timeoutMs passed first.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs events for a fixed time with no condition, for the checks that need a quiet pause.
void ProcessFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The real clock, moved on by the test so that the watchdog fires without waiting seconds.
struct SteppedTick : ITickSource {
    MonotonicTick real;
    qint64 offset = 0;
    // Each reading is shifted by offset, so raising offset makes the console see time jump ahead
    // while real timers keep running.
    qint64 nowMs() override { return real.nowMs() + offset; }
};

// Each test builds a fresh main window over a real SerialLink and port probe, with Com numbers
// mapped to simulated modules on pseudo-terminals, and fakes for the clock, sounds and dialogs.
class ConsoleE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        // The settings file sits in this test's temporary directory, so every test starts with no
        // stored port or baud rate.
        window = std::make_unique<TfrmMain>(ConsoleServices{link, probe, tick, clock, sounds, dialogs,
                                                            settingsDir.filePath(QStringLiteral("Zelvor.INI"))});
        // The periodic watchdog is stopped, so it runs only when a test calls watchdogTick and
        // recovery steps happen in a known order.
        window->Timer_WatchState->stop();
        // Fixed measuring settings; the expected texts below, such as 12.345m, rest on these
        // values.
        auto& st = window->st;
        st.MeasureCommand = "D";
        st.UnitFactor = 1.0;
        st.LogFormat = QStringLiteral("DD.DDD");
        st.MaxDistance = 100.0;
        st.TriggerCount = 10;
    }

    void TearDown() override
    {
        // The window goes first, while the link it was built over still exists; the port is then
        // closed before the simulators are destroyed.
        window.reset();
        link.setOpen(false);
    }

    // A module on ComN, started.
    RangingModuleSim& plug(int number, int baud)
    {
        // Each simulator is held by unique_ptr, so the reference returned stays valid when sims
        // grows. ports.link maps ComN to the simulator's slave path, so the console finds it by
        // number.
        sims.push_back(std::make_unique<RangingModuleSim>(baud));
        ports.link(number, sims.back()->slavePath());
        sims.back()->start();
        return *sims.back();
    }
    void store(const QString& key, const QString& value)
    {
        // Writes straight into the window's settings file under Parameter, as if an earlier
        // session had stored the value.
        ProfileFile(window->services().settingsPath).writeString(QStringLiteral("Parameter"), key, value);
    }
    QString stored(const QString& key) const
    {
        return ProfileFile(window->services().settingsPath)
            .readString(QStringLiteral("Parameter"), key, QStringLiteral("<none>"));
    }
    QString panel2() const { return window->StatusBar->panelText(2); }
    int readings() const { return window->st.MeasureCount; }
    // The watchdog's next tick, as if more than two seconds had passed since the last send.
    void watchdogTick()
    {
        // The offset accumulates, so each call moves the clock another 2001 ms beyond the last
        // call.
        tick.offset += 2001;
        // Called by hand because the timer was stopped in SetUp.
        window->Timer_WatchStateTimer();
    }
    bool readingsGrowBy(int count, int timeoutMs = 5000)
    {
        // The target is counted from now, so readings already held do not count toward count.
        const int target = readings() + count;
        return ProcessUntil([&] { return readings() >= target; }, timeoutMs);
    }
    // Continuous mode stalls: no reading for a while.
    bool stalled()
    {
        // before starts at -1, which no count equals, so the first pass only records the count.
        // done holds once two samples 100 ms apart are equal, for example 40 and then 40.
        int before = -1;
        return ProcessUntil(
            [&] {
                const int now = readings();
                if (now == before) return true;
                before = now;
                ProcessFor(100);
                return false;
            },
            5000);
    }

    TempComPorts ports;
    QTemporaryDir settingsDir;
    std::vector<std::unique_ptr<RangingModuleSim>> sims;
    // One link serves every port the window tries, splitting received bytes into lines with a
    // LineFramer.
    SerialLink link{std::make_unique<LineFramer>()};
    DevicePortProbe probe;
    // Handed to the window as its tick source, so watchdogTick can move the window's idea of time.
    SteppedTick tick;
    FakeClock clock;
    FakeSounds sounds;
    FakeDialogs dialogs;
    std::unique_ptr<TfrmMain> window;
};

// ---- discovery ----

TEST_F(ConsoleE2E, FindsTheModuleOnTheStoredPortAndShowsItsStatus)
{
    // Two modules answer. The stored Com4 must be tried first and the search must end there, as
    // the last check on the other module shows.
    RangingModuleSim& module = plug(4, 19200);
    RangingModuleSim& other = plug(1, 19200);
    store(QStringLiteral("ComNum"), QStringLiteral("Com4"));
    // Discovery finishes before BitBtn1Click returns, because the status panel is checked right
    // after it.
    window->BitBtn1Click();
    EXPECT_EQ(panel2(), QStringLiteral("模块已就绪(19200)"));
    EXPECT_TRUE(window->btnAutoData->isEnabled());
    EXPECT_EQ(stored(QStringLiteral("ComNum")), QStringLiteral("Com4"));
    EXPECT_EQ(stored(QStringLiteral("Baud")), QStringLiteral("19200"));
    // Temperature and supply voltage come in a later reply, so the event loop must run before the
    // labels fill.
    ASSERT_TRUE(ProcessUntil([&] { return window->lblTemp->text() == QStringLiteral("25.4"); }));
    EXPECT_EQ(window->lblPower->text(), QStringLiteral("12.1"));
    // received() holds everything the module got, so this check pins down the exact bytes that
    // discovery sent.
    EXPECT_EQ(module.received(), "CS");
    EXPECT_TRUE(other.received().isEmpty()) << "no other port is asked";
}

TEST_F(ConsoleE2E, FindsTheModuleByTheScan)
{
    // With nothing stored, the scan reaches Com6, and that port is stored.
    plug(6, 19200);
    window->BitBtn1Click();
    EXPECT_EQ(panel2(), QStringLiteral("模块已就绪(19200)"));
    EXPECT_EQ(stored(QStringLiteral("ComNum")), QStringLiteral("Com6"));

    // The first measurement over the port found.
    window->btnOneDataClick();
    ASSERT_TRUE(readingsGrowBy(1));
    EXPECT_EQ(window->lblMeasure->text(), QStringLiteral("12.345m"));
    EXPECT_EQ(window->memoContent->logText(), QStringLiteral("12.345m "));
}

TEST_F(ConsoleE2E, ModuleAt9600IsFoundAtTheSecondRateWhile19200IsStored)
{
    // The module runs at 9600 while 19200 is stored, so discovery must retry at the other rate and
    // store the rate that worked.
    RangingModuleSim& module = plug(2, 9600);
    store(QStringLiteral("Baud"), QStringLiteral("19200"));
    window->BitBtn1Click();
    EXPECT_EQ(panel2(), QStringLiteral("模块已就绪(9600)"));
    EXPECT_EQ(stored(QStringLiteral("Baud")), QStringLiteral("9600"));
    // Both ends of the line finish at 9600.
    EXPECT_EQ(module.device().baud(), 9600);
    EXPECT_EQ(link.baud(), 9600);
}

TEST_F(ConsoleE2E, PortHeldByAnotherProgramIsPassedOver)
{
    RangingModuleSim& held = plug(2, 19200);
    plug(5, 19200);
    // Opening the slave path from another QSerialPort holds the device, so the console passes over
    // Com2 and never writes to it.
    QSerialPort otherProgram(held.slavePath());
    ASSERT_TRUE(otherProgram.open(QIODevice::ReadWrite));
    window->BitBtn1Click();
    EXPECT_EQ(stored(QStringLiteral("ComNum")), QStringLiteral("Com5"));
    EXPECT_TRUE(held.received().isEmpty());
}

TEST_F(ConsoleE2E, NoModuleAnywhere)
{
    // With no simulator plugged in, no port answers; the link is left closed and nothing is
    // stored.
    window->BitBtn1Click();
    EXPECT_EQ(panel2(), QStringLiteral("没有发现测距模块"));
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(stored(QStringLiteral("ComNum")), QStringLiteral("<none>"));
}

// ---- continuous measurement ----

class RunningConsole : public ConsoleE2E {
protected:
    void SetUp() override
    {
        // Every test here starts with a module found on Com3 at 19200.
        ConsoleE2E::SetUp();
        module = &plug(3, 19200);
        // Each reading is 1 mm more than the last, so 12.345m is followed by 12.346m, as the later
        // checks expect.
        module->setStepMm(1);
        window->BitBtn1Click();
        ASSERT_EQ(panel2(), QStringLiteral("模块已就绪(19200)"));
        // The status reply comes first, so that exactly one command is in flight later on.
        ASSERT_TRUE(ProcessUntil([&] { return !window->lblTemp->text().trimmed().isEmpty(); }));
    }
    void startContinuous()
    {
        // The same button starts and stops continuous mode; each test ends by clicking it again.
        window->btnAutoDataClick();
        ASSERT_TRUE(window->st.AutoOn);
        // Twenty readings show the mode has settled before the test disturbs it.
        ASSERT_TRUE(readingsGrowBy(20));
    }

    RangingModuleSim* module = nullptr;
};

TEST_F(RunningConsole, LostReplyIsRecoveredByTheWatchdog)
{
    startContinuous();
    // One reply is swallowed, and the console waits for it, so readings stop until the watchdog
    // sends again.
    module->dropReplies(1);
    // Waits until the drop has really happened, so stalled() cannot mistake an ordinary gap for
    // the stall.
    ASSERT_TRUE(ProcessUntil([&] { return module->pendingDrops() == 0; }));
    ASSERT_TRUE(stalled());
    watchdogTick();
    EXPECT_TRUE(readingsGrowBy(20));
    // Recovery must be quiet and raise no error dialog.
    EXPECT_TRUE(dialogs.errors.isEmpty());
    window->btnAutoDataClick();
}

TEST_F(RunningConsole, FailureRepliesAddFailureLinesAndMeasuringGoesOn)
{
    startContinuous();
    // While failing, the module sends failure replies; three failure lines in the message log show
    // that measuring went on through them.
    module->setFailing(true);
    ASSERT_TRUE(ProcessUntil([&] { return window->memoMessage->toPlainText().count(QStringLiteral("测量失败！")) >= 3; }));
    module->setFailing(false);
    EXPECT_TRUE(readingsGrowBy(5));
    window->btnAutoDataClick();
}

TEST_F(RunningConsole, GarbageAndNulBytesAreIgnoredOrReadAsZero)
{
    // The explicit length keeps every byte after the embedded NUL, which the constructor that
    // takes only a char pointer would cut off.
    module->injectBeforeNextReply(QByteArray("\x01\xfe\x80zz\r\n\0\0\r\n", 10));
    window->btnOneDataClick();
    ASSERT_TRUE(readingsGrowBy(1));
    EXPECT_EQ(window->lblMeasure->text(), QStringLiteral("12.345m"));

    // A reply with NUL bytes inside: holds the letter, its distance does not read.
    module->injectBeforeNextReply(QByteArray("D: 1.\0" "5m\r\n", 10));
    window->btnOneDataClick();
    // Two more readings: the broken reply counts as 0.000m and the next real one as 12.346m, as
    // the log shows.
    ASSERT_TRUE(readingsGrowBy(2));
    EXPECT_EQ(window->memoContent->logText(), QStringLiteral("12.345m 0.000m 12.346m "));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(RunningConsole, LineWithoutItsLineEndDoesNotGrowMemoryAndLaterLinesAreRead)
{
    window->btnOneDataClick();
    ASSERT_TRUE(readingsGrowBy(1));

    // 8 MiB of bytes with no line end.
    constexpr qsizetype kGarbage = 8 * 1024 * 1024;
    // Measured after the first reading, so the buffers that reading created are already counted.
    const qint64 heapBefore = HeapInUse();
    std::atomic<bool> written{false};
    // A second thread writes, because the pseudo-terminal buffer fills up and the console drains
    // it only while this thread runs the loop.
    std::thread writer([&] {
        const QByteArray chunk(64 * 1024, 'x');
        for (qsizetype sent = 0; sent < kGarbage; sent += chunk.size()) module->device().write(chunk);
        written = true;
    });
    // The console reads while the module writes, until all of it has been taken in.
    const bool drained =
        ProcessUntil([&] { return written && !module->device().waitSlaveReadable(0); }, 60000);
    writer.join();
    ASSERT_TRUE(drained);
    const qint64 grown = HeapInUse() - heapBefore;
    // A quarter of the garbage is the limit; keeping the whole unfinished line would grow the heap
    // by about 8 MiB.
    EXPECT_LT(grown, kGarbage / 4) << "the unfinished line is bounded";

    // Its line end ends the dropped line; the next reply reads as usual.
    ASSERT_TRUE(module->device().write("\r\n"));
    window->btnOneDataClick();
    ASSERT_TRUE(readingsGrowBy(1));
    EXPECT_EQ(window->lblMeasure->text(), QStringLiteral("12.346m"));
    // Two readings in all: the dropped line produced none.
    EXPECT_EQ(readings(), 2);
}

TEST_F(RunningConsole, ModuleVanishingIsReportedOnceAndMeasuringResumesWhenItIsBack)
{
    startContinuous();
    // The device is taken away under the open port. The link closes and one error dialog appears,
    // while continuous mode stays on.
    module->vanish();
    ASSERT_TRUE(ProcessUntil([&] { return !dialogs.errors.isEmpty(); }));
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(window->st.AutoOn);

    // The watchdog keeps trying quietly while the device is gone.
    for (int i = 0; i < 4; ++i) {
        // Each tick puts the clock past the watchdog's limit; retries while the device is gone
        // must not add dialogs.
        watchdogTick();
        ProcessFor(20);
    }
    EXPECT_EQ(dialogs.errors.size(), 1);

    module->comeBack();
    // Com3 is mapped again to the device's slave path, so the next watchdog tick can reopen it.
    ports.link(3, module->slavePath());
    watchdogTick();
    EXPECT_TRUE(readingsGrowBy(20));
    // The only dialog is the one raised when the device was lost.
    EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("与测距模块的通信中断：串口 Com3 停止工作，已被关闭。"
                                                         "请检查串口适配器是否插好。\n模块恢复后将自动继续测量。")});
    window->btnAutoDataClick();
}

} // namespace
