/*
 * Tests the wireless module settings window TfrmWLConfig against a fake serial port, a fake port
 * probe, fake dialogs, a fake desktop and a settings file in a temporary directory. The fixture
 * builds the window lazily and injects these fakes as WirelessServices. Its sleep callback writes
 * "sleep N" into the port's own log, so pauses can be checked in order with opens, byte writes and
 * waits. The tests cover the fixed layout, discovery, setting, reply packets, entry of the network
 * number and the banner areas. Discovery probes the stored port name, then Com1 to Com255, and
 * stores the port that answered. Setting tests first call findOnCom3, so the window holds an open
 * port.
 */
#include "support/fakes.h"
#include "common/widgets.h"
#include "wireless/frames.h"
#include "wireless/wlconfig.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// Expected label and message texts. They are compared exactly with lblState and with the text
// recorded by the fake dialogs.
const QString kInstruction = QStringLiteral("设置时开关拨到ON位置，此时指示灯长亮，设置完成开关务必拨回OFF。");
const QString kNoModule = QStringLiteral("没有发现无线模块，请插入模块并且打开设置开关！");
const QString kDone = QStringLiteral("无线模块设置成功！");
const QString kFailed = QStringLiteral("无线模块设置失败！");
const QString kBadDigit = QStringLiteral("请输入正确的数字！");
const QString kTooLarge = QStringLiteral("组网编号不能超过65000！");

// Builds the bytes of a reply as the window receives them, with power and frequency zero.
QByteArray ReplyPacket(int netId, int baudIndex)
{
    // mid(1) drops the leading byte. For example, the Typical frame "AA 5A 00 00 03 E8 ..." of 18
    // bytes becomes the 17 bytes "5A 00 00 03 E8 ...", as delivered in
    // AnAcceptedReplyShowsTheNumberAndBaud.
    return FrameBytes(BuildSettingsFrame(netId, 0, baudIndex, 0)).mid(1);
}

class WLConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a temporary directory the file checks are meaningless, so the test stops here.
        // The file itself is not created, so iniBytes reports "<missing>" until writeIni runs.
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath(QStringLiteral("System.ini"));
    }

    TfrmWLConfig& window()
    {
        // The window is built only on the first call. Tests can therefore set iniPath and the
        // fakes first, and after form.reset() the next call builds a fresh window.
        if (!form) {
            // The last service replaces real sleeping with a log entry. Per-byte pauses then
            // appear between "byte" and "wait" entries instead of taking time.
            WirelessServices services{port, probe, dialogs, desktop, iniPath,
                                      [this](int ms) { port.log << QStringLiteral("sleep %1").arg(ms); }};
            form = std::make_unique<TfrmWLConfig>(services);
        }
        return *form;
    }

    void writeIni(const QByteArray& text)
    {
        QFile file(iniPath);
        // WriteOnly truncates, so each call replaces the whole file. The QFile closes when it
        // leaves scope, before the window reads the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray iniBytes() const
    {
        QFile file(iniPath);
        // The sentinel lets tests tell a missing file apart from an empty one.
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll();
    }

    // The module answers on one port number only.
    void moduleOn(int number)
    {
        // The fake's wait sees the awaited byte only while the port has this number. Tests with no
        // module pass 0.
        port.onWait = [number](const FakeSerialPort& p, const QByteArray&) { return p.number == number; };
    }

    // A discovery that finds the module on Com3, so the setting has an open port.
    void findOnCom3()
    {
        // Stores Com3 so the first probe hits the module. Clearing sent and log afterwards leaves
        // only what a later click produces.
        writeIni("[System]\r\nPort=Com3\r\n");
        probe.present = {QStringLiteral("Com3")};
        moduleOn(3);
        window().btnPort->click();
        ASSERT_TRUE(port.open);
        port.sent.clear();
        port.log.clear();
    }

    void typeKey(int key, const QString& text)
    {
        // A real key event runs the line edit's key handling and any filter the window installs.
        // setText bypasses both and only triggers change handling.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(window().txtNetID, &press);
    }

    QTemporaryDir dir;
    QString iniPath;
    FakeSerialPort port;
    FakeProbe probe;
    FakeDialogs dialogs;
    FakeDesktop desktop;
    std::unique_ptr<TfrmWLConfig> form;
};

TEST_F(WLConfigTest, StartsAsTheFixedDialogWithItsControlsInPlace)
{
    TfrmWLConfig& w = window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("无线模块设置工具"));
    // Size, minimum and maximum are all 487x165, so the dialog cannot be resized.
    EXPECT_EQ(w.size(), QSize(487, 165));
    EXPECT_EQ(w.minimumSize(), QSize(487, 165));
    EXPECT_EQ(w.maximumSize(), QSize(487, 165));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.pos(), QPoint(347, 202));

    struct Place {
        QWidget* widget;
        QRect rect;
    };
    const Place places[] = {
        {w.Image1, {0, 0, 487, 73}},    {w.imgExit, {410, 1, 72, 71}}, {w.Image2, {0, 1, 201, 73}},
        {w.btnPort, {219, 21, 81, 33}}, {w.btnSetup, {315, 20, 81, 33}}, {w.Panel1, {0, 73, 487, 59}},
        {w.Panel2, {0, 132, 487, 33}},
    };
    // The class name is streamed so a failure shows which widget is misplaced.
    for (const Place& p : places) EXPECT_EQ(p.widget->geometry(), p.rect) << p.widget->metaObject()->className();
    EXPECT_EQ(w.Label1->pos(), QPoint(7, 10));
    EXPECT_EQ(w.Label2->pos(), QPoint(252, 10));
    EXPECT_EQ(w.cmbBaud->geometry().topLeft(), QPoint(73, 7));
    EXPECT_EQ(w.cmbBaud->width(), 112);
    EXPECT_EQ(w.txtNetID->geometry().topLeft(), QPoint(331, 6));
    EXPECT_EQ(w.txtNetID->width(), 113);
    EXPECT_EQ(w.lblState->geometry().topLeft(), QPoint(7, 10));
    EXPECT_EQ(w.lblState->width(), 384);
    EXPECT_EQ(w.cmbBaud->parentWidget(), w.Panel1);
    EXPECT_EQ(w.lblState->parentWidget(), w.Panel2);

    EXPECT_FALSE(w.Image1->pixmap().isNull());
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_TRUE(w.imgExit->pixmap().isNull());
    EXPECT_TRUE(w.Image2->pixmap().isNull());
    EXPECT_EQ(w.Label1->text(), QStringLiteral("波特率："));
    EXPECT_EQ(w.Label2->text(), QStringLiteral("组网编号："));
    EXPECT_EQ(w.btnPort->text(), QStringLiteral("查找模块"));
    EXPECT_TRUE(w.btnPort->isEnabled());
    EXPECT_EQ(w.btnSetup->text(), QStringLiteral("设置模块"));
    EXPECT_FALSE(w.btnSetup->isEnabled());
    EXPECT_EQ(w.lblState->text(), kInstruction);
    QStringList rates;
    for (int i = 0; i < w.cmbBaud->count(); ++i) rates << w.cmbBaud->itemText(i);
    EXPECT_EQ(rates, QStringList({"600", "1200", "2400", "4800", "9600", "19200", "38400"}));
    // Index 4 of the seven rates is "9600", the default selection.
    EXPECT_EQ(w.cmbBaud->currentIndex(), 4);
    EXPECT_EQ(w.cmbBaud->currentText(), QStringLiteral("9600"));
    EXPECT_TRUE(w.txtNetID->text().isEmpty());

    // Nothing runs until the user acts.
    EXPECT_FALSE(port.open);
    // Building the window must not open the port, probe, or create the settings file.
    EXPECT_TRUE(port.log.isEmpty());
    EXPECT_TRUE(probe.probed.isEmpty());
    EXPECT_EQ(iniBytes(), "<missing>");
}

// ---- discovery ----

TEST_F(WLConfigTest, ModuleOnTheStoredPortIsFoundAtOnceAndNothingIsWritten)
{
    // The stored name is upper case and the file has a comment and an extra key. Because the
    // stored port answers, the file must stay byte for byte the same.
    const QByteArray ini = "; kept\r\n[System]\r\nPort=COM3\r\nPower=5\r\n";
    writeIni(ini);
    probe.present = {QStringLiteral("COM3")};
    moduleOn(3);
    QString duringWait;
    bool openDuringWait = false;
    // Records the status text and port state at the moment of the wait. The text is shown and the
    // port is open before the window waits.
    port.duringWait = [&] {
        duringWait = window().lblState->text();
        openDuringWait = port.open;
    };

    window().btnPort->click();

    EXPECT_EQ(probe.probed, QStringList{"COM3"});
    EXPECT_EQ(duringWait, QStringLiteral("寻找串口 COM3 上的无线模块......"));
    EXPECT_TRUE(openDuringWait);
    EXPECT_EQ(window().btnPort->text(), QStringLiteral("准备就绪"));
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_EQ(window().lblState->text(), QStringLiteral("串口 COM3 上检测到无线模块，开始设置吧！"));
    EXPECT_TRUE(port.open);
    EXPECT_EQ(port.number, 3);
    EXPECT_EQ(port.baudRate, 9600);
    EXPECT_EQ(iniBytes(), ini);
}

TEST_F(WLConfigTest, EachProbeClosesOpensAndSendsTheQueryBytePausedBeforeItsWait)
{
    probe.present = {QStringLiteral("Com2")};
    // An already open port number 9 shows that each probe begins by closing it.
    port.open = true;
    port.number = 9;
    moduleOn(2);

    window().btnPort->click();

    // With no file, the first probe is of the empty name. That name is not present, so the log
    // starts with the single close for port 9.
    QStringList expected{"close", "open Com2 9600", "discardInput"};
    for (quint8 byte : QueryFrame()) {
        // Each byte is formatted as two lower-case hex digits, so 5 becomes "05", matching the
        // fake's log entries.
        expected << QStringLiteral("byte %1").arg(byte, 2, 16, QLatin1Char('0'));
        expected << QStringLiteral("sleep 10");
    }
    expected << QStringLiteral("wait aa");
    EXPECT_EQ(port.log, expected);
    EXPECT_EQ(port.sent, FrameBytes(QueryFrame()));
}

struct ScanCase {
    const char* name;
    // A null storedAfter means the file must be unchanged, or still missing.
    QByteArray ini;             // before the discovery; empty: no file
    QStringList present;
    int moduleOn;               // 0: nowhere
    QStringList probedFirst;    // the start of the probe order
    QString storedAfter;        // "Port" after the discovery
};

// A settings file's text on one line, its line ends shown as escapes.
std::string OneLine(const QByteArray& text)
{
    // Replaces on a copy, so "a\r\n" prints as a\r\n in one line without changing the case data.
    return QByteArray(text).replace("\r", "\\r").replace("\n", "\\n").toStdString();
}

// Port names quoted, so that an empty one shows.
std::string Names(const QStringList& names)
{
    // An empty list gives nothing. {"", "Com1"} gives "" "Com1", so an empty port name stays
    // visible.
    return names.isEmpty() ? std::string() : ('"' + names.join(QStringLiteral("\" \"")) + '"').toStdString();
}

// googletest calls this overload to print a parameter in failure messages.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name << " {ini \"" << OneLine(c.ini) << "\", present [" << Names(c.present) << "], module on "
        << c.moduleOn << ", probed first [" << Names(c.probedFirst) << "], stored after \""
        << c.storedAfter.toStdString() << "\"}";
}

class ScanTest : public WLConfigTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, ProbesTheStoredNameThenTheScanAndStoresAPortTheScanFound)
{
    const ScanCase& c = GetParam();
    if (!c.ini.isEmpty()) writeIni(c.ini);
    // The fake probe takes a set, so order and duplicates in present do not matter.
    probe.present = QSet<QString>(c.present.begin(), c.present.end());
    moduleOn(c.moduleOn);

    window().btnPort->click();

    // Only the start of the probe order is fixed by each case. Com256 must never be probed, as the
    // scan ends at Com255.
    ASSERT_GE(probe.probed.size(), c.probedFirst.size());
    EXPECT_EQ(probe.probed.mid(0, c.probedFirst.size()), c.probedFirst);
    EXPECT_FALSE(probe.probed.contains(QStringLiteral("Com256")));
    EXPECT_EQ(port.open, c.moduleOn != 0);
    if (c.moduleOn) {
        EXPECT_EQ(port.number, c.moduleOn);
        // The found port is the last probed, so the scan stops at the first answer.
        EXPECT_EQ(probe.probed.last(), QStringLiteral("Com%1").arg(c.moduleOn));
        EXPECT_EQ(window().btnPort->text(), QStringLiteral("准备就绪"));
    } else {
        EXPECT_EQ(window().btnPort->text(), QStringLiteral("查找模块"));
        EXPECT_EQ(window().lblState->text(), kNoModule);
    }
    // Otherwise exactly one Port= line must hold the found name followed by CRLF.
    if (c.storedAfter.isNull()) {
        EXPECT_EQ(iniBytes(), c.ini.isEmpty() ? QByteArray("<missing>") : c.ini);
    } else {
        EXPECT_TRUE(iniBytes().contains("[System]"));
        EXPECT_TRUE(iniBytes().contains("Port=" + c.storedAfter.toLatin1() + "\r\n")) << iniBytes().constData();
        EXPECT_EQ(iniBytes().count("Port="), 1);
    }
}

// Com3 is skipped in the first case's scan because it equals the stored name. In the upper-case
// case COM3 and Com3 differ, so Com3 is probed again. With no file the first probe is of "". Names
// out of range, such as Com300 or Comx, do not shorten the scan from Com1.
INSTANTIATE_TEST_SUITE_P(
    Discovery, ScanTest,
    ::testing::Values(
        ScanCase{"StoredCom3ModuleOn7", "[System]\r\nPort=Com3\r\n", {"Com3", "Com7"}, 7,
                 {"Com3", "Com1", "Com2", "Com4", "Com5", "Com6", "Com7"}, "Com7"},
        ScanCase{"StoredUpperCaseIsProbedAgainByTheScan", "[System]\r\nPort=COM3\r\n", {"COM3", "Com3", "Com7"}, 7,
                 {"COM3", "Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7"}, "Com7"},
        ScanCase{"NoFileScanStartsAtOne", "", {"Com2"}, 2, {"", "Com1", "Com2"}, "Com2"},
        ScanCase{"StoredNameAboveTheRange", "[System]\r\nPort=Com300\r\n", {"Com300", "Com4"}, 4,
                 {"Com300", "Com1", "Com2", "Com3", "Com4"}, "Com4"},
        ScanCase{"StoredNameNotANumber", "[System]\r\nPort=Comx\r\n", {"Comx", "Com1"}, 1, {"Comx", "Com1"}, "Com1"},
        ScanCase{"OtherLinesKept", "[Other]\r\nA=1\r\n[System]\r\nPort=Com9\r\nFreq=3\r\n", {"Com5"}, 5,
                 {"Com9", "Com1"}, "Com5"},
        ScanCase{"NoModuleAnywhere", "[System]\r\nPort=Com3\r\n", {"Com3", "Com8"}, 0, {"Com3", "Com1"}, QString()},
        ScanCase{"NoModuleNoFile", "", {}, 0, {""}, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WLConfigTest, ScanCoversComOneToComTwoHundredFiftyFive)
{
    // With no file and no present ports, the window probes "" and then Com1 to Com255: 1 + 255 =
    // 256 names.
    window().btnPort->click();
    ASSERT_EQ(probe.probed.size(), 256);
    EXPECT_EQ(probe.probed.first(), QString());
    EXPECT_EQ(probe.probed[1], QStringLiteral("Com1"));
    EXPECT_EQ(probe.probed.last(), QStringLiteral("Com255"));
    // The log holds at most one close, because no probe ever opened a port.
    EXPECT_TRUE(port.log.isEmpty() || port.log == QStringList{"close"});
}

TEST_F(WLConfigTest, AProbeWithoutAnswerDisablesSetupButAFruitlessDiscoveryLeavesIt)
{
    findOnCom3();
    ASSERT_TRUE(window().btnSetup->isEnabled());

    // No port's device opens: the button stays enabled with the port closed.
    probe.present.clear();
    window().btnPort->click();
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_FALSE(port.open);
    EXPECT_EQ(window().btnPort->text(), QStringLiteral("查找模块"));
    EXPECT_EQ(window().lblState->text(), kNoModule);

    // A click on it now sends nothing and changes nothing.
    window().txtNetID->setText(QStringLiteral("12"));
    window().btnSetup->click();
    EXPECT_TRUE(port.sent.isEmpty());
    EXPECT_EQ(window().lblState->text(), kNoModule);

    // A probe whose wait ends without the byte disables it.
    probe.present = {QStringLiteral("Com3")};
    // With no onWait and waitDefault false, the wait ends without the byte.
    port.onWait = nullptr;
    port.waitDefault = false;
    window().btnPort->click();
    EXPECT_FALSE(window().btnSetup->isEnabled());
    EXPECT_FALSE(port.open);
}

TEST_F(WLConfigTest, EachProbeOutcomeLeavesTheStateTheNextProbeStartsFrom)
{
    findOnCom3();
    // The second discovery stores Com2. The scan skips Com2, probes Com4, which throws, and finds
    // Com6, giving exactly three waits.
    writeIni("[System]\r\nPort=Com2\r\n");
    probe.present = {QStringLiteral("Com2"), QStringLiteral("Com4"), QStringLiteral("Com6")};
    struct Seen {
        QString caption;
        bool setupEnabled;
        QString state;
        int number;
    };
    std::vector<Seen> seen;
    // Records the caption, setup state and status at each wait, before the answer is known.
    port.onWait = [&](const FakeSerialPort& p, const QByteArray&) {
        seen.push_back({window().btnPort->text(), window().btnSetup->isEnabled(), window().lblState->text(), p.number});
        if (p.number == 4) throw SerialError("read error");
        return p.number == 6;
    };

    window().btnPort->click();

    const QString probing = QStringLiteral("寻找串口 %1 上的无线模块......");
    ASSERT_EQ(seen.size(), 3u);
    // Under way on the stored port: what the earlier success left.
    EXPECT_EQ(seen[0].caption, QStringLiteral("准备就绪"));
    EXPECT_TRUE(seen[0].setupEnabled);
    EXPECT_EQ(seen[0].state, probing.arg("Com2"));
    // After a wait without the byte.
    EXPECT_EQ(seen[1].caption, QStringLiteral("查找模块"));
    EXPECT_FALSE(seen[1].setupEnabled);
    EXPECT_EQ(seen[1].state, probing.arg("Com4"));
    // After an error: as the probe left it.
    EXPECT_EQ(seen[2].caption, QStringLiteral("查找模块"));
    EXPECT_FALSE(seen[2].setupEnabled);
    EXPECT_EQ(seen[2].state, probing.arg("Com6"));

    const qsizetype errorAt = port.log.indexOf(QStringLiteral("open Com4 9600"));
    ASSERT_GE(errorAt, 0);
    // The first close after Com4 was opened is the entry right before opening Com6. The thrown
    // error is absorbed and the scan goes on to the next present port.
    EXPECT_EQ(port.log.indexOf(QStringLiteral("close"), errorAt), port.log.indexOf(QStringLiteral("open Com6 9600")) - 1);
    EXPECT_EQ(window().btnPort->text(), QStringLiteral("准备就绪"));
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_EQ(window().lblState->text(), QStringLiteral("串口 Com6 上检测到无线模块，开始设置吧！"));
    EXPECT_TRUE(port.open);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(WLConfigTest, AFailingProbeClosesThePortSilentlyAndTheScanGoesOn)
{
    writeIni("[System]\r\nPort=Com3\r\n");
    probe.present = {QStringLiteral("Com3"), QStringLiteral("Com5")};
    // Com3 throws during its wait and Com5 answers. No dialog may appear, and Com5 is stored.
    port.onWait = [](const FakeSerialPort& p, const QByteArray&) {
        if (p.number == 3) throw SerialError("gone");
        return p.number == 5;
    };

    window().btnPort->click();

    EXPECT_EQ(port.number, 5);
    EXPECT_TRUE(port.open);
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_TRUE(iniBytes().contains("Port=Com5"));
}

TEST_F(WLConfigTest, APortThatDoesNotOpenCountsAsNotFound)
{
    probe.present = {QStringLiteral("Com1")};
    // Opening fails with "busy". The probe counts as not found, never reaches a wait and shows no
    // error box.
    port.failOpen = QStringLiteral("busy");
    window().btnPort->click();
    EXPECT_FALSE(port.open);
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(window().lblState->text(), kNoModule);
    EXPECT_FALSE(port.log.contains(QStringLiteral("wait aa")));
}

TEST_F(WLConfigTest, AFailedWriteOfThePortShowsTheErrorBoxAfterTheFoundState)
{
    // Set before window() builds the services. The directory does not exist, so writing the port
    // name fails.
    iniPath = dir.filePath(QStringLiteral("missing/System.ini"));
    probe.present = {QStringLiteral("Com4")};
    moduleOn(4);

    window().btnPort->click();

    ASSERT_EQ(dialogs.errors.size(), 1);
    // The write error is reported once by an error box. The found state, the open port and the
    // cleared busy flag remain.
    EXPECT_TRUE(dialogs.errors[0].startsWith(QStringLiteral("Unable to write to"))) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(port.open);
    EXPECT_EQ(window().btnPort->text(), QStringLiteral("准备就绪"));
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_FALSE(window().isBusy());
}

TEST_F(WLConfigTest, ClicksDuringAWaitStartNothingInside)
{
    writeIni("[System]\r\nPort=Com3\r\n");
    probe.present = {QStringLiteral("Com3")};
    moduleOn(3);
    // Enabled by hand so the nested setup click is not stopped by a disabled button.
    window().btnSetup->setEnabled(true);
    int nested = 0;
    port.duringWait = [&] {
        // nested++ returns the old value, so only the first entry runs the clicks. nested staying
        // 1 proves that neither inner click reached another wait.
        if (nested++) return;
        EXPECT_TRUE(window().isBusy());
        window().btnPort->click();
        window().btnSetup->click();
    };

    window().btnPort->click();

    EXPECT_EQ(nested, 1);
    EXPECT_EQ(probe.probed, QStringList{"Com3"});
    EXPECT_EQ(port.sent, FrameBytes(QueryFrame()));
    EXPECT_FALSE(window().isBusy());

    // The same holds inside the wait of a setting.
    port.sent.clear();
    nested = 0;
    window().btnSetup->click();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(probe.probed, QStringList{"Com3"});
    // 18 bytes is one settings frame: the nested port click added no query.
    EXPECT_EQ(port.sent.size(), 18);
    EXPECT_EQ(window().lblState->text(), kDone);
}

TEST_F(WLConfigTest, ClosingDuringAWaitEndsItAsNotFoundStoresNothingAndStopsTheScan)
{
    // Com3 is stored and present but silent, Com1 is absent, and Com2 is probed next. The window
    // closes during Com2's wait, before Com9 is reached.
    writeIni("[System]\r\nPort=Com3\r\n");
    probe.present = {QStringLiteral("Com3"), QStringLiteral("Com2"), QStringLiteral("Com9")};
    moduleOn(9);
    window().show();
    port.duringWait = [&] {
        if (port.number == 2) window().close();
    };

    window().btnPort->click();

    // Closing aborts the port. The scan stops, the port ends closed, nothing is stored and busy is
    // cleared.
    EXPECT_TRUE(port.aborted);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(probe.probed, QStringList({"Com3", "Com1", "Com2"}));
    EXPECT_FALSE(port.open);
    EXPECT_EQ(iniBytes(), QByteArray("[System]\r\nPort=Com3\r\n"));
    EXPECT_FALSE(window().isBusy());
}

TEST_F(WLConfigTest, LostLinkOutsideAPassChangesNothingUntilTheUserActs)
{
    findOnCom3();
    const QString found = window().lblState->text();
    // The test reports the link as lost itself, with the port already closed.
    port.open = false;
    port.linkLostHandler(QStringLiteral("unplugged"));
    EXPECT_EQ(window().btnPort->text(), QStringLiteral("准备就绪"));
    EXPECT_EQ(window().lblState->text(), found);
    EXPECT_TRUE(window().btnSetup->isEnabled());
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // Only the user's next setup click notices. With the port closed it shows kFailed and sends
    // nothing.
    window().btnSetup->click();
    EXPECT_EQ(window().lblState->text(), kFailed);
    EXPECT_TRUE(port.sent.isEmpty());
}

// ---- setting ----

TEST_F(WLConfigTest, SettingOutcomesShowTheirTextAndLeaveThePortAndButtons)
{
    struct Case {
        const char* name;
        std::function<void(FakeSerialPort&)> arrange;
        QString expected;
    };
    const Case cases[] = {
        {"answered", [](FakeSerialPort& p) { p.onWait = [](auto&, auto&) { return true; }; }, kDone},
        {"silent", [](FakeSerialPort& p) { p.onWait = [](auto&, auto&) { return false; }; }, kFailed},
        {"send fails", [](FakeSerialPort& p) { p.failSend = QStringLiteral("write error"); }, kFailed},
        {"wait fails",
         [](FakeSerialPort& p) { p.onWait = [](auto&, auto&) -> bool { throw SerialError("read error"); }; },
         kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window and port for each case keep one outcome's state from reaching the next.
        form.reset();
        port = FakeSerialPort();
        findOnCom3();
        c.arrange(port);
        window().btnSetup->click();
        EXPECT_EQ(window().lblState->text(), c.expected);
        EXPECT_TRUE(port.open);
        EXPECT_EQ(port.number, 3);
        EXPECT_TRUE(window().btnSetup->isEnabled());
        EXPECT_EQ(window().btnPort->text(), QStringLiteral("准备就绪"));
        EXPECT_TRUE(dialogs.errors.isEmpty());
        // Setting reuses the open port as it is: no discardInput and no close.
        EXPECT_FALSE(port.log.contains(QStringLiteral("discardInput")));
        EXPECT_FALSE(port.log.contains(QStringLiteral("close")));
    }
}

TEST_F(WLConfigTest, SettingSendsEachFrameBytePausedThenWaits)
{
    findOnCom3();
    // The file is rewritten after discovery, so the values below must be read at click time.
    window().txtNetID->setText(QStringLiteral("1000"));
    writeIni("[System]\r\nPort=Com3\r\nPower=5\r\nFreq=20\r\n");

    window().btnSetup->click();

    QStringList expected;
    // The frame carries net id 1000, power 5, baud index 4 (the default 9600) and frequency 20.
    // The log starts at the first byte because findOnCom3 cleared it.
    for (quint8 byte : BuildSettingsFrame(1000, 5, 4, 20)) {
        expected << QStringLiteral("byte %1").arg(byte, 2, 16, QLatin1Char('0'));
        expected << QStringLiteral("sleep 10");
    }
    expected << QStringLiteral("wait aa");
    EXPECT_EQ(port.log, expected);
}

struct FrameCase {
    const char* name;
    QString netId;
    int baudIndex;
    QByteArray ini;  // empty: no file
    // Upper-case hex bytes separated by spaces, as sent.toHex(' ').toUpper() prints them.
    QByteArray expected;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name << " {net id \"" << c.netId.toStdString() << "\", baud index " << c.baudIndex << ", ini \""
        << OneLine(c.ini) << "\", frame " << c.expected.toStdString() << "}";
}

class SettingFrameTest : public WLConfigTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SettingFrameTest, TheFrameCarriesTheFieldsAndTheFileValues)
{
    const FrameCase& c = GetParam();
    findOnCom3();
    // Removes the file findOnCom3 wrote, so a case with empty ini really runs without a file.
    QFile::remove(iniPath);
    if (!c.ini.isEmpty()) writeIni(c.ini);
    window().txtNetID->setText(c.netId);
    window().cmbBaud->setCurrentIndex(c.baudIndex);
    dialogs.warnings.clear();

    window().btnSetup->click();

    EXPECT_EQ(port.sent.toHex(' ').toUpper(), c.expected);
}

// In Typical, 1000 = 0x03E8 fills bytes 4 and 5, power 5 is byte 7, baud 4 is byte 9 and frequency
// 20 = 0x14 is byte 11. In every case the last byte is the low byte of the sum of the bytes after
// 5A, plus 4: Typical gives 0x11A + 4, so 1E. Net id 70000 keeps only its low 16 bits, 0x1170.
// Power 20 goes out as 00. Hex text is parsed, and bad or empty text reads as zero. Baud index -1
// goes out as FF.
INSTANTIATE_TEST_SUITE_P(
    Setting, SettingFrameTest,
    ::testing::Values(
        FrameCase{"Typical", "1000", 4, "[System]\r\nPower=5\r\nFreq=20\r\n",
                  "AA 5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 1E"},
        FrameCase{"NoFile", "1000", 4, "", "AA 5A 00 00 03 E8 00 00 00 04 00 00 00 00 00 12 00 05"},
        FrameCase{"PowerAboveFourteen", "0", 4, "[System]\r\nPower=20\r\n",
                  "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"},
        FrameCase{"FreqAboveRangeByNetId", "1000", 4, "[System]\r\nFreq=200\r\n",
                  "AA 5A 00 00 03 E8 00 00 00 04 00 6F 00 00 00 12 00 74"},
        FrameCase{"HexValues", "0", 4, "[System]\r\nPower=0x0E\r\nFreq=0X7F\r\n",
                  "AA 5A 00 00 00 00 00 0E 00 04 00 7F 00 00 00 12 00 A7"},
        FrameCase{"BadValuesReadAsZero", "0", 4, "[System]\r\nPower=five\r\nFreq=\r\n",
                  "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"},
        FrameCase{"EmptyFieldSendsZero", "", 4, "", "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"},
        FrameCase{"BlankFieldSendsZero", "   ", 4, "", "AA 5A 00 00 00 00 00 00 00 04 00 00 00 00 00 12 00 1A"},
        FrameCase{"LeadingBlanksPass", "  1000", 4, "", "AA 5A 00 00 03 E8 00 00 00 04 00 00 00 00 00 12 00 05"},
        FrameCase{"NetId70000", "70000", 4, "", "AA 5A 00 00 11 70 00 00 00 04 00 00 00 00 00 12 00 9B"},
        FrameCase{"NoBaudSelected", "0", -1, "", "AA 5A 00 00 00 00 00 00 00 FF 00 00 00 00 00 12 00 15"},
        FrameCase{"Baud38400", "0", 6, "", "AA 5A 00 00 00 00 00 00 00 06 00 00 00 00 00 12 00 1C"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WLConfigTest, EveryClickReadsPowerAfresh)
{
    findOnCom3();
    window().txtNetID->setText(QStringLiteral("0"));
    writeIni("[System]\r\nPower=3\r\n");
    window().btnSetup->click();
    // Byte 7 carries the power, read from the file on every click.
    EXPECT_EQ(quint8(port.sent[7]), 3);
    writeIni("[System]\r\nPower=9\r\n");
    port.sent.clear();
    window().btnSetup->click();
    EXPECT_EQ(quint8(port.sent[7]), 9);
}

TEST_F(WLConfigTest, ANumberThatDoesNotConvertFailsTheSettingEvenWithThePortClosed)
{
    for (bool portOpen : {true, false}) {
        SCOPED_TRACE(portOpen);
        form.reset();
        port = FakeSerialPort();
        findOnCom3();
        if (!portOpen) port.open = false;
        // The trailing blank makes "12 " fail conversion. In contrast, leading blanks pass in
        // LeadingBlanksPass.
        window().txtNetID->setText(QStringLiteral("12 "));
        dialogs.errors.clear();
        window().btnSetup->click();
        EXPECT_EQ(window().lblState->text(), kFailed);
        EXPECT_TRUE(port.sent.isEmpty());
        // The failure leaves the port as it was and opens no error box, whether the port was open
        // or closed.
        EXPECT_EQ(port.open, portOpen);
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
}

// ---- reply packets ----

TEST_F(WLConfigTest, AnAcceptedReplyShowsTheNumberAndBaud)
{
    // Index 0 first, so the reply's baud index 4 is visibly applied.
    window().cmbBaud->setCurrentIndex(0);
    // 03 E8 is read as 1000 and 04 selects "9600". The value stays within the limit, so no warning
    // appears.
    port.deliver(QByteArray::fromHex("5A 00 00 03 E8 00 05 00 04 00 14 00 00 00 12 00 1E"));
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("1000"));
    EXPECT_EQ(window().cmbBaud->currentIndex(), 4);
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

TEST_F(WLConfigTest, AReplyFailingItsSumChangesNothing)
{
    window().txtNetID->setText(QStringLiteral("7"));
    window().cmbBaud->setCurrentIndex(2);
    QByteArray packet = ReplyPacket(1000, 5);
    // One bit flipped in each byte in turn, the leading 5A included. Every such packet, and the
    // 16-byte short one, must be rejected without a change or a message.
    for (int i = 0; i < packet.size(); ++i) {
        QByteArray bad = packet;
        bad[i] = char(bad[i] ^ 0x01);
        port.deliver(bad);
    }
    port.deliver(packet.left(16));
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("7"));
    EXPECT_EQ(window().cmbBaud->currentIndex(), 2);
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(WLConfigTest, AReplyAboveTheLimitWarnsOnceAndBaudPastTheListSelectsNothing)
{
    window();
    // Index 7 is past the seven rates (indices 0 to 6), so nothing is selected. 65001 triggers the
    // warning on the text change.
    port.deliver(ReplyPacket(65001, 7));
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("65001"));
    EXPECT_EQ(window().cmbBaud->currentIndex(), -1);
    EXPECT_EQ(dialogs.warnings, QStringList{kTooLarge});

    // The same number again is no change, so no check runs.
    port.deliver(ReplyPacket(65001, 3));
    EXPECT_EQ(dialogs.warnings.size(), 1);
    EXPECT_EQ(window().cmbBaud->currentIndex(), 3);
}

// ---- network number entry ----

TEST_F(WLConfigTest, KeyFilterPassesDigitsAndEditingKeysOnly)
{
    struct Case {
        char key;
        bool passes;
    };
    // 8, 13 and 127 are backspace, carriage return and delete in ASCII. Tab (9) and escape (27)
    // are rejected like letters and signs.
    const Case cases[] = {{'0', true}, {'5', true}, {'9', true}, {8, true},     {13, true},  {127, true},
                          {'a', false}, {'Z', false}, {'.', false}, {' ', false}, {'-', false}, {'+', false},
                          {'$', false}, {9, false},   {27, false}};
    for (const Case& c : cases) {
        dialogs.warnings.clear();
        char key = c.key;
        // The key is passed by reference. A rejected key is set to 0 and warns with kBadDigit.
        window().txtNetIDKeyPress(key);
        EXPECT_EQ(key, c.passes ? c.key : 0) << int(c.key);
        EXPECT_EQ(dialogs.warnings, c.passes ? QStringList() : QStringList{kBadDigit}) << int(c.key);
    }
}

TEST_F(WLConfigTest, TypedLettersAreDroppedWithAWarning)
{
    window().txtNetID->setText(QStringLiteral("12"));
    window().txtNetID->setCursorPosition(2);
    typeKey(Qt::Key_A, QStringLiteral("a"));
    typeKey(Qt::Key_Period, QStringLiteral("."));
    typeKey(Qt::Key_Space, QStringLiteral(" "));
    typeKey(Qt::Key_3, QStringLiteral("3"));
    // The three rejected keys each warn and insert nothing, so only "3" is appended at the cursor.
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("123"));
    EXPECT_EQ(dialogs.warnings, QStringList({kBadDigit, kBadDigit, kBadDigit}));
}

TEST_F(WLConfigTest, DeletingTheLastDigitLeavesZeroWithoutAMessage)
{
    window().txtNetID->setText(QStringLiteral("5"));
    window().txtNetID->setCursorPosition(1);
    // Both removing the last digit and setting empty text leave "0", without any dialog.
    typeKey(Qt::Key_Backspace, QString(QChar(8)));
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("0"));
    window().txtNetID->setText(QString());
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("0"));
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(WLConfigTest, ChangeCheckWarnsAboveSixtyFiveThousandAndKeepsTheNumber)
{
    struct Case {
        const char* text;
        int warnings;
    };
    // "0x10000" is read as 65536, so it warns. 2147483647, the largest int, also warns.
    const Case cases[] = {{"65000", 0}, {"65001", 1}, {"650010", 1}, {"0x10000", 1}, {"1", 0}, {"2147483647", 1}};
    for (const Case& c : cases) {
        dialogs.warnings.clear();
        window().txtNetID->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(dialogs.warnings.size(), c.warnings) << c.text;
        // The warning never changes the entered text.
        EXPECT_EQ(window().txtNetID->text(), QString::fromLatin1(c.text));
    }
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(WLConfigTest, PastedTextThatDoesNotConvertShowsTheErrorBoxAndStays)
{
    window().txtNetID->setText(QStringLiteral("12ab"));
    // Text that does not convert to an int opens the error box with this exact message and stays
    // in the field. 2147483648, one past the int range, fails the same way.
    EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("'12ab' is not a valid integer value")});
    EXPECT_EQ(window().txtNetID->text(), QStringLiteral("12ab"));
    window().txtNetID->setText(QStringLiteral("2147483648"));
    EXPECT_EQ(dialogs.errors.size(), 2);
}

// ---- banner areas ----

TEST_F(WLConfigTest, WebLinkAreaOpensTheAddress)
{
    // The banner area opens the address through the fake desktop, which records it.
    window().Image2Click();
    EXPECT_EQ(desktop.opened, QStringList{QString::fromLatin1(kWebLinkAddress)});
    EXPECT_TRUE(QString::fromLatin1(kWebLinkAddress).startsWith(QStringLiteral("https://")));
}

TEST_F(WLConfigTest, ExitAreaClosesTheWindowWithoutAQuestion)
{
    findOnCom3();
    window().show();
    // The exit area closes the window at once, with no warning, and aborts the open port.
    window().imgExitClick();
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_TRUE(port.aborted);
}

}  // namespace
