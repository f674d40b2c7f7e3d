// The configuration tool against simulated wireless modules on pseudo-terminals, through the real
// serial link, framer and device probe.
#include "common/framer.h"
#include "common/portprobe.h"
#include "common/seriallink.h"
#include "common/widgets.h"
#include "support/fakes.h"
#include "support/pty.h"
#include "support/wireless_sim.h"
#include "wireless/frames.h"
#include "wireless/wlconfig.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Expected status-label and button texts, compared verbatim against what the window shows, so any
// change to the window's wording must be mirrored here.
const QString kNoModule = QStringLiteral("没有发现无线模块，请插入模块并且打开设置开关！");
const QString kDone = QStringLiteral("无线模块设置成功！");
const QString kFailed = QStringLiteral("无线模块设置失败！");
const QString kReady = QStringLiteral("准备就绪");

// Runs the event loop for a while, so queued packets reach the window.
void Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass processes events for up to 5 ms, then sleeps 2 ms, so the call lasts at least ms
    // milliseconds; Settle(150) gives a simulator's reply time to cross the pseudo-terminal and
    // reach the window through the link's handlers.
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// Wires a SerialLink, a DevicePortProbe and the configuration window to simulated modules on
// pseudo-terminals, while the fake dialogs and desktop record what the window reports.
class WirelessE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath(QStringLiteral("System.ini"));
    }

    // The window goes first, then every simulator is stopped; the remaining members are destroyed
    // afterwards in reverse declaration order.
    void TearDown() override
    {
        form.reset();
        for (auto& [number, sim] : sims) sim->stop();
    }

    // Creates a fresh pseudo-terminal and maps Com<number> to its slave path in ports; plugging
    // the same number again replaces, and so destroys, the previous device.
    PtyDevice& plug(int number)
    {
        devices[number] = std::make_unique<PtyDevice>();
        ports.link(number, devices[number]->slavePath());
        return *devices[number];
    }

    // Plugs a new device and starts a simulator on it; with default settings the module reports
    // network number 1000, which later tests rely on after a find.
    WirelessModuleSim& module(int number, WirelessModuleSim::Settings settings = {})
    {
        sims[number] = std::make_unique<WirelessModuleSim>(plug(number));
        sims[number]->setSettings(settings);
        sims[number]->start();
        return *sims[number];
    }

    // Built lazily on first use, so a test can write the ini file, plug modules or change the
    // link's rate first. The pause callback really sleeps and then runs afterBytePause, which lets
    // a test act in the middle of a frame, as the unplug test does after the fifth byte.
    TfrmWLConfig& window()
    {
        if (!form) {
            WirelessServices services{link, probe, dialogs, desktop, iniPath, [this](int ms) {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                          if (afterBytePause) afterBytePause();
                                      }};
            form = std::make_unique<TfrmWLConfig>(services);
        }
        return *form;
    }

    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // A file that cannot be opened reads as "<missing>", so comparing it with expected content
    // fails visibly instead of matching an empty array.
    QByteArray iniBytes() const
    {
        QFile file(iniPath);
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll();
    }

    // The module's adapter is pulled out: the module stops first, then its pseudo-terminal closes.
    void unplug(int number)
    {
        sims[number]->stop();
        devices[number]->unplug();
    }

    // Find the module and let its reply packet reach the fields.
    void find()
    {
        window().btnPort->click();
        Settle(150);
    }

    void setFields(const QString& netId, int baudIndex)
    {
        window().txtNetID->setText(netId);
        window().cmbBaud->setCurrentIndex(baudIndex);
    }

    TempComPorts ports;
    QTemporaryDir dir;
    QString iniPath;
    std::map<int, std::unique_ptr<PtyDevice>> devices;
    // Incoming bytes are cut into chunks of kReplyPacketSize; one stray or late byte shifts every
    // later cut, as the out-of-step test shows.
    SerialLink link{std::make_unique<FixedSizeFramer>(kReplyPacketSize)};
    DevicePortProbe probe;
    FakeDialogs dialogs;
    FakeDesktop desktop;
    std::map<int, std::unique_ptr<WirelessModuleSim>> sims;
    std::function<void()> afterBytePause;  // runs after the pause that follows each frame byte
    std::unique_ptr<TfrmWLConfig> form;
};

// ---- discovery ----

struct FoundCase {
    const char* name;
    QByteArray ini;
    // COM number the simulated module is plugged into.
    int moduleOn;
    // Port name as the status label should show it; when the stored port answers, its spelling
    // from the ini is kept.
    QString shownName;
    QByteArray iniAfter;  // empty: unchanged
};

void PrintTo(const FoundCase& c, std::ostream* os)
{
    *os << c.name << " {ini " << ::testing::PrintToString(c.ini.toStdString()) << ", module on Com" << c.moduleOn
        << ", shown as " << c.shownName.toStdString() << ", ini after "
        << ::testing::PrintToString(c.iniAfter.toStdString()) << "}";
}

class FoundTest : public WirelessE2E, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(FoundTest, FindsTheModuleShowsItsSettingsAndStoresOnlyAScannedPort)
{
    const FoundCase& c = GetParam();
    // An empty ini means no file is written at all, covering a missing System.ini.
    if (!c.ini.isEmpty()) writeIni(c.ini);
    WirelessModuleSim& sim = module(c.moduleOn, {1234, 0, 5, 0});

    find();

    EXPECT_EQ(window().btnPort->text(), kReady);
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_EQ(window().lblState->text(),
              QStringLiteral("串口 ") + c.shownName + QStringLiteral(" 上检测到无线模块，开始设置吧！"));
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.comNumber(), c.moduleOn);
    EXPECT_EQ(devices[c.moduleOn]->baud(), 9600);
    EXPECT_EQ(devices[c.moduleOn]->frameFormat(), QStringLiteral("8N1"));
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("1234"));
    EXPECT_EQ(window().cmbBaud->currentIndex(), 5);
    // Exactly one frame reaches the module, the query, sent after the port was set to 9600 8N1.
    ASSERT_EQ(sim.frames().size(), 1u);
    EXPECT_EQ(sim.frames()[0], FrameBytes(QueryFrame()));
    // The file is rewritten only when a scan found the module away from the stored port. Port is
    // then written as Com<n>, and other keys such as Freq are kept in place.
    EXPECT_EQ(iniBytes(), c.iniAfter.isEmpty() ? c.ini : c.iniAfter);
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// A stored name is used as written when the module answers there (Com3, COM3). A stored COM5
// without a module falls back to a scan that finds Com3 and rewrites the entry. With no file, the
// scan's Com2 goes into a new one.
INSTANTIATE_TEST_SUITE_P(
    Discovery, FoundTest,
    ::testing::Values(
        FoundCase{"OnTheStoredPort", "[System]\r\nPort=Com3\r\nPower=2\r\n", 3, "Com3", {}},
        FoundCase{"OnTheStoredPortInItsOwnCase", "[System]\r\nPort=COM3\r\n", 3, "COM3", {}},
        FoundCase{"ByTheScanStoredInItsCase", "[System]\r\nPort=COM5\r\nFreq=7\r\n", 3, "Com3",
                  "[System]\r\nPort=Com3\r\nFreq=7\r\n"},
        FoundCase{"ByTheScanWithoutAFile", "", 2, "Com2", "[System]\r\nPort=Com2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WirelessE2E, NoModuleAnywhere)
{
    writeIni("[System]\r\nPort=Com4\r\n");
    // Com4 is stored but never plugged, so the stored port cannot be the one that answers.
    plug(6);  // a present port without a module: probed, never answers

    // Checked straight after the click with no Settle: the whole discovery, waits included, runs
    // inside the click handler.
    window().btnPort->click();

    EXPECT_EQ(window().btnPort->text(), QStringLiteral("查找模块"));
    EXPECT_FALSE(window().btnSetup->isEnabled());
    EXPECT_EQ(window().lblState->text(), kNoModule);
    EXPECT_FALSE(link.isOpen());
    // The query still reached Com6, which shows the scan probed it even though nothing answered.
    EXPECT_EQ(devices[6]->read(50), FrameBytes(QueryFrame()));
    EXPECT_EQ(iniBytes(), QByteArray("[System]\r\nPort=Com4\r\n"));
}

TEST_F(WirelessE2E, TheDiscoveryTalksAt9600WhateverRateTheLinkHadBefore)
{
    // The link starts at another rate; the discovery must set 9600 before it opens.
    link.setBaud(19200);
    module(2).setAnswer(WirelessModuleSim::Answer::Full);
    window().btnPort->click();
    EXPECT_EQ(window().btnPort->text(), kReady);
    EXPECT_EQ(devices[2]->baud(), 9600);
}

TEST_F(WirelessE2E, TheStartByteAloneDecidesAndABadReplyIsIgnoredSilently)
{
    for (auto answer : {WirelessModuleSim::Answer::BadChecksum, WirelessModuleSim::Answer::StartOnly}) {
        SCOPED_TRACE(int(answer));
        // Each pass starts from a fresh window, a closed link and no simulators, so the two
        // answers cannot affect each other.
        form.reset();
        link.setOpen(false);
        sims.clear();
        WirelessModuleSim& sim = module(1, {4321, 0, 2, 0});
        sim.setAnswer(answer);
        // The fields are set before the find, so any change must come from a reply; a bad checksum
        // or a lone start byte still counts as found but leaves 77 and index 6, with no dialog.
        setFields(QStringLiteral("77"), 6);

        find();

        EXPECT_EQ(window().btnPort->text(), kReady);
        EXPECT_TRUE(link.isOpen());
        EXPECT_EQ(window().txtNetID->text(), QStringLiteral("77"));
        EXPECT_EQ(window().cmbBaud->currentIndex(), 6);
        EXPECT_TRUE(dialogs.warnings.isEmpty());
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
}

// ---- setting ----

TEST_F(WirelessE2E, ASettingTheModuleTakesIsReportedWithOrWithoutItsReplyBytes)
{
    struct Case {
        WirelessModuleSim::Answer answer;
        // True when the module sends a full reply whose values should land in the fields.
        bool fieldsFromReply;
    };
    for (const Case& c : {Case{WirelessModuleSim::Answer::Full, true}, Case{WirelessModuleSim::Answer::StartOnly, false}}) {
        SCOPED_TRACE(c.fieldsFromReply);
        form.reset();
        link.setOpen(false);
        sims.clear();
        // Power=7 and Freq=33 come from this file, while the net number and baud index come from
        // the fields, giving BuildSettingsFrame(4321, 7, 2, 33).
        writeIni("[System]\r\nPort=Com2\r\nPower=7\r\nFreq=33\r\n");
        WirelessModuleSim& sim = module(2);
        find();
        ASSERT_EQ(window().txtNetID->text(), QStringLiteral("1000"));
        sim.setAnswer(c.answer);
        // Drops the discovery query, so only the setting frame is counted.
        sim.clearFrames();
        setFields(QStringLiteral("4321"), 2);

        window().btnSetup->click();
        // What the fields show from here on comes from the module's reply only.
        setFields(QStringLiteral("5"), 0);
        Settle(150);

        EXPECT_EQ(window().lblState->text(), kDone);
        ASSERT_EQ(sim.frames().size(), 1u);
        EXPECT_EQ(sim.frames()[0], FrameBytes(BuildSettingsFrame(4321, 7, 2, 33)));
        EXPECT_EQ(sim.settings().netId, 4321);
        // With a full answer the reply puts back 4321 and index 2; with only the start byte the
        // setting is still reported done, but the fields keep 5 and 0.
        EXPECT_EQ(window().txtNetID->text(), c.fieldsFromReply ? QStringLiteral("4321") : QStringLiteral("5"));
        EXPECT_EQ(window().cmbBaud->currentIndex(), c.fieldsFromReply ? 2 : 0);
        EXPECT_TRUE(link.isOpen());
    }
}

TEST_F(WirelessE2E, ASilentModuleFailsTheSettingAndKeepsThePortOpen)
{
    WirelessModuleSim& sim = module(3);
    find();
    sim.setAnswer(WirelessModuleSim::Answer::Silent);

    window().btnSetup->click();

    EXPECT_EQ(window().lblState->text(), kFailed);
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.comNumber(), 3);
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_EQ(window().btnPort->text(), kReady);
    // Two frames: the discovery query and the unanswered setting frame. The window stays ready for
    // another try on the still-open port.
    EXPECT_EQ(sim.frames().size(), 2u);
}

TEST_F(WirelessE2E, ANetworkNumberThatDoesNotConvertFailsTheSetting)
{
    WirelessModuleSim& sim = module(3);
    find();
    sim.clearFrames();

    window().txtNetID->setText(QStringLiteral("12a"));
    // The error dialog appears as soon as the text is set, before any click; the click then fails
    // without sending anything.
    EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("'12a' is not a valid integer value")});
    window().btnSetup->click();
    Settle(50);

    EXPECT_EQ(window().lblState->text(), kFailed);
    EXPECT_TRUE(sim.frames().empty());
    EXPECT_TRUE(link.isOpen());
}

TEST_F(WirelessE2E, PowerIsReadAfreshOnEveryClick)
{
    writeIni("[System]\r\nPort=Com1\r\nPower=3\r\n");
    WirelessModuleSim& sim = module(1);
    find();
    sim.clearFrames();
    setFields(QStringLiteral("9"), 4);

    window().btnSetup->click();
    // Changing the file between clicks shows that power is read again each time: the first frame
    // carries 3, the second 12. With no Freq key, 0 is sent.
    writeIni("[System]\r\nPort=Com1\r\nPower=12\r\n");
    window().btnSetup->click();

    const auto frames = sim.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], FrameBytes(BuildSettingsFrame(9, 3, 4, 0)));
    EXPECT_EQ(frames[1], FrameBytes(BuildSettingsFrame(9, 12, 4, 0)));
}

TEST_F(WirelessE2E, ALateReplyPutsThePacketsOutOfStepUntilTheNextDiscovery)
{
    writeIni("[System]\r\nPort=Com2\r\n");
    WirelessModuleSim& sim = module(2);
    find();
    ASSERT_EQ(window().txtNetID->text(), QStringLiteral("1000"));

    // The whole reply comes after the wait has given up: its start byte goes to the packet cutting.
    sim.setAnswer(WirelessModuleSim::Answer::Full, 700ms);
    setFields(QStringLiteral("1111"), 4);
    window().btnSetup->click();
    EXPECT_EQ(window().lblState->text(), kFailed);
    setFields(QStringLiteral("5"), 0);
    Settle(300);
    // Even after 300 ms the fields still show 5, so nothing from the late reply was applied.
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("5"));

    // A timely reply now: its start byte is found, but its packet is cut one byte late and refused.
    sim.setAnswer(WirelessModuleSim::Answer::Full);
    setFields(QStringLiteral("2222"), 3);
    window().btnSetup->click();
    EXPECT_EQ(window().lblState->text(), kDone);
    setFields(QStringLiteral("5"), 0);
    Settle(150);
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("5"));
    EXPECT_EQ(window().cmbBaud->currentIndex(), 0);

    // A discovery reopens the port and cuts in step again.
    find();
    EXPECT_EQ(window().btnPort->text(), kReady);
    // After rediscovery the fields show 2222 and index 3, the values written by the second
    // setting.
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("2222"));
    EXPECT_EQ(window().cmbBaud->currentIndex(), 3);
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(WirelessE2E, ASettingWhosePortIsLostPartWayShowsItsFailureToTheEnd)
{
    WirelessModuleSim& sim = module(3);
    find();
    sim.clearFrames();
    // Counts frame bytes sent; the port vanishes after the fifth, partway through the frame.
    int bytes = 0;
    afterBytePause = [&] {
        if (++bytes == 5) unplug(3);
    };

    window().btnSetup->click();
    // Cleared right after the click, so later pauses cannot unplug again.
    afterBytePause = nullptr;
    EXPECT_EQ(window().lblState->text(), kFailed);
    // The link's own notice of the loss arrives after the pass; the setting's outcome stays.
    Settle(200);

    EXPECT_EQ(window().lblState->text(), kFailed);
    EXPECT_EQ(window().btnPort->text(), kReady);
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // The simulator records no frame, since the frame was cut off after five bytes.
    EXPECT_TRUE(sim.frames().empty());
}

TEST_F(WirelessE2E, AnUnpluggedAdapterChangesNothingOnScreenAndTheNextSettingFails)
{
    module(3);
    window().show();
    find();
    const QString found = QStringLiteral("串口 Com3 上检测到无线模块，开始设置吧！");
    ASSERT_EQ(window().lblState->text(), found);
    // Snapshot of the rendered window, compared pixel for pixel after the unplug.
    const QImage before = window().grab().toImage();

    // Only the user's actions and the module's replies change the screen.
    unplug(3);
    // A second and a half of event processing gives any lost-link notice time to arrive and change
    // the screen, which it must not.
    Settle(1500);
    EXPECT_EQ(window().lblState->text(), found);
    EXPECT_EQ(window().btnPort->text(), kReady);
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_TRUE(window().grab().toImage() == before) << "the dialog looks different";
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(dialogs.warnings.isEmpty());

    window().btnSetup->click();
    EXPECT_EQ(window().lblState->text(), kFailed);
    EXPECT_FALSE(link.isOpen());

    // Plugged in again, the port still counts as lost: the setting neither opens it nor sends.
    devices[3]->plugIn();
    ports.link(3, devices[3]->slavePath());
    // A new simulator with default settings on the same pseudo-terminal, replacing the stopped
    // one.
    WirelessModuleSim& sim = *(sims[3] = std::make_unique<WirelessModuleSim>(*devices[3]));
    sim.start();
    // Cleared so that the failure text below can only come from this click.
    window().lblState->clear();
    window().btnSetup->click();
    EXPECT_EQ(window().lblState->text(), kFailed);
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(sim.frames().empty());

    // A discovery finds the module again and the setting goes through.
    find();
    ASSERT_EQ(window().btnPort->text(), kReady);
    window().btnSetup->click();
    EXPECT_EQ(window().lblState->text(), kDone);
    // Two frames: the new discovery's query and the setting.
    EXPECT_EQ(sim.frames().size(), 2u);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(WirelessE2E, ClosingTheWindowDuringAWaitStopsTheDiscovery)
{
    writeIni("[System]\r\nPort=Com3\r\n");
    // Com3 is stored but silent, so the discovery waits there before it could scan on to the
    // module on Com5.
    plug(3);  // silent
    module(5);
    window().show();
    // The close fires 300 ms into that wait; the discovery must stop before Com5, so Com5 gets no
    // frame, the link stays closed and the ini is not rewritten.
    QTimer::singleShot(300, form.get(), [this] { form->close(); });

    window().btnPort->click();

    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(sims[5]->frames().empty());
    EXPECT_EQ(iniBytes(), QByteArray("[System]\r\nPort=Com3\r\n"));
}

}  // namespace
