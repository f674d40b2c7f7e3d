/*
 * Tests SerialLink and DevicePortProbe against pseudo-terminals that TempComPorts maps to Com
 * numbers. Each test gets a fresh link on Com3 with a LineFramer, and the fixture collects the
 * packets and link-lost messages it reports; useFramer swaps the framer by building a new link.
 * Bytes from the module are written on the pty's side, and receive() returns only after the link
 * has read them, so tests can split data across reads in a known way. The cases cover settings and
 * automatic opening, error texts for ports that cannot be opened, text waits that take bytes ahead
 * of framing, packet delivery under nested loops and throwing handlers, and loss and return of the
 * device.
 */
#include "common/portprobe.h"
#include "common/seriallink.h"
#include "support/pty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs the event loop until `done` holds or timeoutMs passed.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 2000)
{
    // A condition that already holds returns at once, without running a loop.
    if (done()) return true;
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer poll;
    // The poll timer checks every 2 ms and quits the local loop on success or on timeout.
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > timeoutMs) loop.quit();
    });
    poll.start();
    loop.exec();
    // The result is checked again after the loop, so a timeout gives false unless done became true
    // at the last moment.
    return done();
}

void ProcessFor(int ms)
{
    QEventLoop loop;
    // A loop that runs for ms; nothing ends it early.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns the text of a SerialError thrown by action, or "(no error)"; other exceptions pass
// through.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const SerialError& e) {
        return e.what();
    }
    return "(no error)";
}

class SerialLinkTest : public ::testing::Test {
protected:
    TempComPorts ports;
    PtyDevice pty;
    std::unique_ptr<SerialLink> link;
    std::vector<QByteArray> packets;
    QStringList lost;

    void SetUp() override
    {
        // Com3 points at this test's pty; other numbers are absent unless a test links them.
        ports.link(3, pty.slavePath());
        useFramer(std::make_unique<LineFramer>());
    }

    void useFramer(std::unique_ptr<PacketFramer> framer)
    {
        // A new link replaces the old one, so each test calls useFramer before opening; both
        // handlers are set again on every link.
        link = std::make_unique<SerialLink>(std::move(framer));
        link->setComNumber(3);
        link->setPacketHandler([this](const QByteArray& p) { packets.push_back(p); });
        link->setLinkLostHandler([this](const QString& m) { lost << m; });
    }

    // Bytes from the module, taken in by the link before this returns.
    void receive(const QByteArray& bytes)
    {
        // The first wait sees the bytes reach the link's side. The loop then runs until the link
        // has read all of them, so the second check cannot pass before the bytes have even
        // arrived.
        ASSERT_TRUE(pty.write(bytes));
        ASSERT_TRUE(pty.waitSlaveReadable(1000));
        ASSERT_TRUE(ProcessUntil([&] { return !pty.waitSlaveReadable(0); }));
    }

    bool packetsArrive(size_t count) { return ProcessUntil([&] { return packets.size() >= count; }); }
};

TEST_F(SerialLinkTest, SettingsKeptWhileClosedAndAppliedAtOpen)
{
    // Pseudo-terminals keep 8 data bits and no parity whatever is asked; the stop bits show.
    link->setBaud(38400);
    link->setLineSettings(8, 'N', 2);
    EXPECT_FALSE(link->isOpen());
    // The pty still has its initial 9600, so the settings were only stored while closed.
    EXPECT_EQ(pty.baud(), 9600);

    link->setOpen(true);
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(pty.baud(), 38400);
    EXPECT_EQ(pty.frameFormat(), QStringLiteral("8N2"));

    // On an open port a change applies at once.
    link->setBaud(19200);
    link->setLineSettings(8, 'N', 1);
    EXPECT_EQ(pty.baud(), 19200);
    EXPECT_EQ(pty.frameFormat(), QStringLiteral("8N1"));
    EXPECT_EQ(link->baud(), 19200);

    link->setOpen(false);
    // The baud rate set while closed is used at the next open.
    link->setBaud(9600);
    link->setOpen(true);
    EXPECT_EQ(pty.baud(), 9600);

    // Bad data bits, a bad parity letter or bad stop bits throw SerialError and leave the port's
    // format unchanged.
    EXPECT_THROW(link->setLineSettings(9, 'N', 1), SerialError);
    EXPECT_THROW(link->setLineSettings(8, 'X', 1), SerialError);
    EXPECT_THROW(link->setLineSettings(8, 'N', 3), SerialError);
    EXPECT_EQ(pty.frameFormat(), QStringLiteral("8N1"));
}

TEST_F(SerialLinkTest, NewPortNumberOnAnOpenPortMovesToThatPort)
{
    PtyDevice other;
    ports.link(4, other.slavePath());
    link->setOpen(true);
    // A new number on an open link closes Com3 and opens Com4, so the send reaches the other
    // device and nothing reaches the first.
    link->setComNumber(4);
    EXPECT_TRUE(link->isOpen());
    link->sendText("S");
    EXPECT_EQ(other.readCount(1, 1000), QByteArray("S"));
    EXPECT_EQ(pty.read(0), QByteArray());
}

struct AutoOpenCase {
    const char* name;
    std::function<void(SerialLink&)> operation;
    QByteArray sent;
};

// gtest uses this printer to describe the parameter in failure output.
void PrintTo(const AutoOpenCase& c, std::ostream* os)
{
    *os << c.name << " {sends " << ::testing::PrintToString(c.sent.toStdString()) << "}";
}

class AutomaticOpening : public SerialLinkTest, public ::testing::WithParamInterface<AutoOpenCase> {};

TEST_P(AutomaticOpening, OpensAClosedPortWithItsSettings)
{
    // The link was once open at 9600 and then closed; the operation must reopen it with the 19200
    // set while closed.
    link->setBaud(9600);
    link->setOpen(true);
    link->setOpen(false);
    link->setBaud(19200);
    GetParam().operation(*link);
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(pty.baud(), 19200);
    // Sends go out at once, without the event loop.
    EXPECT_EQ(pty.readCount(GetParam().sent.size(), 1000), GetParam().sent);
}

// Each operation must open the port, including an empty send and a zero-tick wait; the case name
// becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Operations, AutomaticOpening,
    ::testing::Values(AutoOpenCase{"DiscardInput", [](SerialLink& l) { l.discardInput(); }, {}},
                      AutoOpenCase{"DiscardOutput", [](SerialLink& l) { l.discardOutput(); }, {}},
                      AutoOpenCase{"SendText", [](SerialLink& l) { l.sendText("C"); }, "C"},
                      AutoOpenCase{"SendEmptyText", [](SerialLink& l) { l.sendText({}); }, {}},
                      AutoOpenCase{"SendByte", [](SerialLink& l) { l.sendByte(0xAA); }, "\xAA"},
                      AutoOpenCase{"WaitForText", [](SerialLink& l) { l.waitForText("OK!", 0); }, {}},
                      AutoOpenCase{"SetOpen", [](SerialLink& l) { l.setOpen(true); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenFailureCase {
    const char* name;
    int number;
    std::function<void(TempComPorts&)> table;
    // message is compared only as a prefix, since the text for a port that fails to open ends with
    // the system's reason.
    const char* message;  // the start of the message
};

void PrintTo(const OpenFailureCase& c, std::ostream* os)
{
    *os << c.name << " {Com" << c.number << " -> \"" << c.message << "...\"}";
}

class OpeningFailures : public SerialLinkTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpeningFailures, NameThePortInWordsAUserUnderstands)
{
    // The table is prepared before the number is set; all three entry points must give the same
    // error, and the link stays closed after each.
    GetParam().table(ports);
    link->setComNumber(GetParam().number);
    const std::string expected = GetParam().message;
    EXPECT_EQ(ErrorOf([&] { link->setOpen(true); }).substr(0, expected.size()), expected);
    EXPECT_EQ(ErrorOf([&] { link->sendText("C"); }).substr(0, expected.size()), expected);
    EXPECT_EQ(ErrorOf([&] { link->waitForText("OK!", 1); }).substr(0, expected.size()), expected);
    EXPECT_FALSE(link->isOpen());
}

// Com0 means no port chosen, Com4 has no entry, Com5 points at a missing path and Com6 at an
// ordinary file.
INSTANTIATE_TEST_SUITE_P(
    Ports, OpeningFailures,
    ::testing::Values(
        OpenFailureCase{"NoPortChosen", 0, [](TempComPorts&) {}, "No serial port has been chosen."},
        OpenFailureCase{"NoEntry", 4, [](TempComPorts&) {}, "Serial port Com4 does not exist."},
        OpenFailureCase{"DanglingEntry", 5, [](TempComPorts& t) { t.link(5, QStringLiteral("/dev/no-such-tty")); },
                        "Serial port Com5 does not exist."},
        OpenFailureCase{"NotASerialDevice", 6,
                        [](TempComPorts& t) {
                            // A file of this test's own: a shared one like /dev/null would share
                            // its lock with parallel test processes.
                            const QString file = t.configHome() + QStringLiteral("/not-a-tty");
                            // Opening for writing creates the empty file that Com6 will point at.
                            QFile(file).open(QIODevice::WriteOnly);
                            t.link(6, file);
                        },
                        "Serial port Com6 could not be opened: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, PortHeldByAnotherProgramIsAbsentAndInUse)
{
    DevicePortProbe probe;
    // Com3 and COM3 both find the entry; only Com3 is in the table, and a wrong prefix finds
    // nothing.
    EXPECT_TRUE(probe.isPresent(QStringLiteral("Com3")));
    EXPECT_TRUE(probe.isPresent(QStringLiteral("COM3")));
    EXPECT_FALSE(probe.isPresent(QStringLiteral("Com4")));
    EXPECT_FALSE(probe.isPresent(QStringLiteral("Cam3")));

    QSerialPort holder;
    holder.setPortName(pty.slavePath());
    // Another program holding the device makes the probe report it absent and makes the link
    // refuse with an in-use message.
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    EXPECT_FALSE(probe.isPresent(QStringLiteral("Com3")));
    EXPECT_EQ(ErrorOf([&] { link->setOpen(true); }), "Serial port Com3 is in use by another program.");
    EXPECT_FALSE(link->isOpen());

    holder.close();
    EXPECT_TRUE(probe.isPresent(QStringLiteral("Com3")));
    link->setOpen(true);
    // Our own open port is held too.
    EXPECT_FALSE(probe.isPresent(QStringLiteral("Com3")));
}

TEST_F(SerialLinkTest, LinesReachTheHandlerAsPackets)
{
    link->setOpen(true);
    // A line split over three reads, with CR and LF in different reads, still arrives whole, and
    // each packet keeps its line end.
    receive("S:25`C,5.0V\r\nD: 1.2");
    receive("34m\r");
    receive("\n");
    ASSERT_TRUE(packetsArrive(2));
    EXPECT_EQ(packets, (std::vector<QByteArray>{"S:25`C,5.0V\r\n", "D: 1.234m\r\n"}));
}

TEST_F(SerialLinkTest, GarbageAndOverlongLinesDoNotStopLaterLines)
{
    link->setOpen(true);
    // The explicit length keeps the leading NUL; garbage that ends in a line end is still handed
    // over as a packet.
    receive(QByteArray("\0\x01\xff junk\r\n", 10));
    // A megabyte without a line end: written from a thread, since the pseudo-terminal holds only a
    // few kilobytes and the link reads on this one.
    std::thread writer([this] {
        const QByteArray block(64 * 1024, 'x');
        // Sixteen 64 KiB blocks make 1 MiB with no line end. The expected packets show that this
        // overlong line is dropped and the line after its CR LF arrives.
        for (int i = 0; i < 16; ++i) pty.write(block);
        pty.write("\r\nD: 2.000m\r\n");
    });
    // 20 s leaves time to push a megabyte through the pty's small buffer.
    const bool arrived = ProcessUntil([&] { return packets.size() >= 2; }, 20000);
    writer.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(packets, (std::vector<QByteArray>{QByteArray("\0\x01\xff junk\r\n", 10), "D: 2.000m\r\n"}));
}

TEST_F(SerialLinkTest, FixedSizePacketsFollowTheStartByte)
{
    // The wait below takes the start byte, so the framer gets the 17 bytes after it as one packet.
    useFramer(std::make_unique<FixedSizeFramer>(17));
    QByteArray reply("\xAA", 1);
    for (int i = 1; i < 18; ++i) reply += char(i);
    // The answer comes in two parts 10 ms apart: 5 bytes are written at once, and the rest is
    // returned to the simulator.
    PtyModuleSimulator module(pty, [&](const QByteArray&, int) {
        pty.write(reply.left(5));
        std::this_thread::sleep_for(10ms);
        return reply.mid(5);
    });
    module.start();
    // sendByte opens the closed link on its own.
    link->sendByte(0x5C);
    EXPECT_TRUE(link->waitForText("\xAA", 10));
    ASSERT_TRUE(packetsArrive(1));
    EXPECT_EQ(packets, std::vector<QByteArray>{reply.mid(1)});
}

// The module answers the command with `answer` in pieces, a few milliseconds apart.
struct WaitCase {
    const char* name;
    QByteArray text;
    std::vector<QByteArray> answer;
    // ticks is the wait length handed to waitForText, and found is its expected result.
    int ticks;
    bool found;
    std::vector<QByteArray> packets;  // what reaches the handler after the wait
};

void PrintTo(const WaitCase& c, std::ostream* os)
{
    // Prints a list of byte strings as a bracketed, comma-separated list.
    auto list = [os](const std::vector<QByteArray>& items) {
        *os << "[";
        for (size_t i = 0; i < items.size(); ++i)
            *os << (i ? ", " : "") << ::testing::PrintToString(items[i].toStdString());
        *os << "]";
    };
    *os << c.name << " {wait for " << ::testing::PrintToString(c.text.toStdString()) << " " << c.ticks
        << " ticks, answer ";
    list(c.answer);
    *os << " -> " << (c.found ? "found" : "not found") << ", then ";
    list(c.packets);
    *os << "}";
}

class ReplyWait : public SerialLinkTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ReplyWait, ConsumesUpToTheTextAndFramesTheRest)
{
    const WaitCase& c = GetParam();
    PtyModuleSimulator module(pty, [&](const QByteArray&, int) {
        // Every piece but the last is written with 5 ms pauses; the last piece is returned to the
        // simulator.
        for (size_t i = 0; i + 1 < c.answer.size(); ++i) {
            pty.write(c.answer[i]);
            std::this_thread::sleep_for(5ms);
        }
        return c.answer.back();
    });
    // Found cases answer the command in real time. Not-found cases write everything before the
    // wait, because a one-tick wait could end before slow pieces arrive.
    if (c.found) {
        module.start();
        link->sendText("C");
    } else {
        // All of it is there before the short wait ends, however slow the machine.
        link->setOpen(true);
        for (const auto& piece : c.answer) ASSERT_TRUE(pty.write(piece));
        ASSERT_TRUE(pty.waitSlaveReadable(1000));
    }
    // No packet reaches the handler while the wait runs; afterwards, whatever followed the text is
    // framed. The extra 20 ms catches any packet beyond those expected.
    EXPECT_EQ(link->waitForText(c.text, c.ticks), c.found);
    EXPECT_TRUE(packets.empty()) << "no packet while the wait runs";
    ProcessUntil([&] { return packets.size() >= c.packets.size(); }, 1000);
    ProcessFor(20);
    EXPECT_EQ(packets, c.packets);
}

// Bytes up to and including the matched text are taken, so "OK!\r\n" leaves the packet "\r\n".
// Matching ignores ASCII case only, and a failed wait takes everything it read.
INSTANTIATE_TEST_SUITE_P(
    Waits, ReplyWait,
    ::testing::Values(
        WaitCase{"Found", "OK!", {"OK!\r\n"}, 10, true, {"\r\n"}},
        WaitCase{"CaseIgnored", "OK!", {"ok!\r\n"}, 10, true, {"\r\n"}},
        WaitCase{"InThreePieces", "OK!", {"O", "k", "!\r\nD: 1.000m\r\n"}, 10, true, {"\r\n", "D: 1.000m\r\n"}},
        WaitCase{"BytesBeforeTheTextConsumed", "OK!", {"noise\r\nxOK!\r\n"}, 10, true, {"\r\n"}},
        WaitCase{"CrAndLfApartAfterTheText", "OK!", {"OK!\r", "\nS:1`C,2V\r\n"}, 10, true, {"\r\n", "S:1`C,2V\r\n"}},
        WaitCase{"NotFoundConsumesAll", "OK!", {"ERR\r\n", "OK\r\n"}, 1, false, {}},
        WaitCase{"OnlyAsciiLettersFold", "\xC4", {"\xE4\r\n"}, 1, false, {}},
        WaitCase{"SingleByte", "\xAA", {QByteArray("\0\xAA", 2), "\x5C\r\n"}, 10, true, {"\x5C\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, BytesThatArrivedBeforeTheWaitBelongToIt)
{
    // A frame is sent with pauses that do not run the event loop; the answer's first byte may
    // arrive meanwhile.
    link->sendByte(0x5C);
    // The answer is already readable before the wait starts, and the wait must still count it.
    ASSERT_TRUE(pty.write("\xAA\x01"));
    ASSERT_TRUE(pty.waitSlaveReadable(1000));
    EXPECT_TRUE(link->waitForText("\xAA", 10));
}

TEST_F(SerialLinkTest, AbortEndsTheRunningWaitAndEveryLaterOne)
{
    // abortWaits, called from a timer during the first wait, ends it with false; the second wait
    // fails too, even with the text now readable.
    QTimer::singleShot(20, [&] { link->abortWaits(); });
    EXPECT_FALSE(link->waitForText("OK!", 10));
    ASSERT_TRUE(pty.write("OK!\r\n"));
    EXPECT_FALSE(link->waitForText("OK!", 10));
}

TEST_F(SerialLinkTest, WaitInsideAWaitTakesTheBytesFirst)
{
    // A second discovery started from inside the first one's wait.
    link->setOpen(true);
    bool innerFound = false;
    // A timer inside the outer wait starts a second wait. The inner wait takes "OK!" first, the
    // outer one then finds READY, ignoring case, in the rest, and only the CR LF after it is
    // framed.
    QTimer::singleShot(10, [&] {
        ASSERT_TRUE(pty.write("OK!\r\nREADY\r\n"));
        innerFound = link->waitForText("OK!", 10);
    });
    EXPECT_TRUE(link->waitForText("ready", 10));
    EXPECT_TRUE(innerFound);
    ASSERT_TRUE(packetsArrive(1));
    EXPECT_EQ(packets, std::vector<QByteArray>{"\r\n"});
}

TEST_F(SerialLinkTest, HandlerInANestedLoopGetsNoSecondPacketBeforeItReturns)
{
    // depth counts nested handler calls; deepest stays 1 only if the link holds back packets while
    // a handler's own loop runs.
    int depth = 0;
    int deepest = 0;
    link->setPacketHandler([&](const QByteArray& p) {
        ++depth;
        deepest = std::max(deepest, depth);
        packets.push_back(p);
        if (packets.size() == 1) {
            // A modal box: its loop runs while more lines arrive.
            pty.write("2\r\n3\r\n");
            QEventLoop box;
            QTimer::singleShot(100, &box, &QEventLoop::quit);
            box.exec();
            EXPECT_EQ(packets.size(), 1u);
        }
        --depth;
    });
    link->setOpen(true);
    receive("1\r\n");
    ASSERT_TRUE(packetsArrive(3));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(packets, (std::vector<QByteArray>{"1\r\n", "2\r\n", "3\r\n"}));
}

TEST_F(SerialLinkTest, AHandlerThatThrowsAnythingIsReportedAndTheLinesAfterItStillArrive)
{
    // A type not derived from std::exception, so the link has to catch everything.
    struct NotAStdException {};
    std::vector<std::exception_ptr> uncaught;
    // Each exception that escapes a handler reaches this handler as an exception_ptr.
    link->setUncaughtHandler([&](std::exception_ptr e) { uncaught.push_back(e); });
    link->setPacketHandler([&](const QByteArray& p) {
        packets.push_back(p);
        if (p.startsWith("throw")) throw NotAStdException{};
    });
    link->setOpen(true);
    // Thrown inside the port's own notification, with the next line of the same read waiting, and
    // again from a later read: every later line still arrives.
    receive("throw\r\n1\r\n");
    ASSERT_TRUE(packetsArrive(2));
    for (const QByteArray line : {"2\r\n", "throw\r\n", "3\r\n"}) receive(line);
    ASSERT_TRUE(packetsArrive(5));
    EXPECT_EQ(packets, (std::vector<QByteArray>{"throw\r\n", "1\r\n", "2\r\n", "throw\r\n", "3\r\n"}));
    // Reports may trail the packets, so the test waits for both, checks that no third report
    // comes, and checks that each rethrows as the thrown type.
    ASSERT_TRUE(ProcessUntil([&] { return uncaught.size() >= 2; }));
    ProcessFor(20);
    ASSERT_EQ(uncaught.size(), 2u);
    for (const std::exception_ptr& e : uncaught) EXPECT_THROW(std::rethrow_exception(e), NotAStdException);
    // A throwing handler leaves the port open.
    EXPECT_TRUE(link->isOpen());
}

TEST_F(SerialLinkTest, ABurstOfLinesIsHandedOverInOneTurnOfTheLoop)
{
    // Anything the first handler posts (a repaint, say) runs only after the whole burst.
    size_t seenByPostedEvent = 0;
    // A queued call posted at the first packet records how many packets were handled by the time
    // it runs. A count of 3 shows the burst was delivered before control went back to the loop.
    link->setPacketHandler([&](const QByteArray& p) {
        packets.push_back(p);
        if (packets.size() == 1)
            QMetaObject::invokeMethod(
                link.get(), [&] { seenByPostedEvent = packets.size(); }, Qt::QueuedConnection);
    });
    link->setOpen(true);
    receive("1\r\n2\r\n3\r\n");
    ASSERT_TRUE(packetsArrive(3));
    ASSERT_TRUE(ProcessUntil([&] { return seenByPostedEvent > 0; }));
    EXPECT_EQ(seenByPostedEvent, 3u);
}

TEST_F(SerialLinkTest, DiscardInputDropsUnreadBytesButKeepsThePartialPacket)
{
    link->setOpen(true);
    // "par" is already in the framer, and "stale" is still unread in the device when discardInput
    // drops it, so "par" joins "tial".
    receive("par");
    ASSERT_TRUE(pty.write("stale\r\n"));
    ASSERT_TRUE(pty.waitSlaveReadable(1000));
    link->discardInput();
    receive("tial\r\n");
    ASSERT_TRUE(packetsArrive(1));
    ProcessFor(20);
    EXPECT_EQ(packets, std::vector<QByteArray>{"partial\r\n"});
}

TEST_F(SerialLinkTest, ClosingLosesThePartialPacket)
{
    link->setOpen(true);
    // Closing and reopening clear the framer, so only "tial" is delivered.
    receive("par");
    link->setOpen(false);
    link->setOpen(true);
    receive("tial\r\n");
    ASSERT_TRUE(packetsArrive(1));
    EXPECT_EQ(packets, std::vector<QByteArray>{"tial\r\n"});
}

TEST_F(SerialLinkTest, UnplugClosesThePortReportsOnceAndReopensWhenBack)
{
    link->setOpen(true);
    receive("par");
    // Qt would go on reporting read errors for as long as the port stayed open.
    auto* port = link->findChild<QSerialPort*>();
    ASSERT_NE(port, nullptr);
    int readErrors = 0;
    QObject::connect(port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError) ++readErrors;
    });
    // Pulling the device gives one read error and one loss report; the link closes, and with no
    // device the next send reports that the port does not exist.
    pty.unplug();
    ASSERT_TRUE(ProcessUntil([&] { return !lost.isEmpty(); }));
    ProcessFor(50);
    EXPECT_EQ(readErrors, 1);
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(lost[0].contains(QStringLiteral("Com3")));
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(ErrorOf([&] { link->sendText("C"); }), "Serial port Com3 does not exist.");

    // Once the pty is back and Com3 is mapped again, a send reopens the port by itself; the
    // partial line went with the close.
    pty.plugIn();
    ports.link(3, pty.slavePath());
    link->sendText("C");
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(pty.readCount(1, 1000), QByteArray("C"));
    receive("tial\r\n");
    ASSERT_TRUE(packetsArrive(1));
    EXPECT_EQ(packets, std::vector<QByteArray>{"tial\r\n"});
    EXPECT_EQ(lost.size(), 1);
}

// The module stops reading until its side of the line is full, then reads again.
TEST_F(SerialLinkTest, BytesTheDeviceCannotTakeYetWaitInOrderAndNoLossIsReported)
{
    auto* port = link->findChild<QSerialPort*>();
    ASSERT_NE(port, nullptr);
    link->setOpen(true);
    QByteArray sent;
    int line = 0;
    auto sendLine = [&] {
        // Each line is 64 bytes: an 8-digit zero-padded counter, 55 dots and LF. The counter shows
        // where bytes went astray.
        const QByteArray bytes = QByteArray::number(line++).rightJustified(8, '0') + QByteArray(55, '.') + '\n';
        link->sendText(bytes);
        sent += bytes;
    };
    while (port->bytesToWrite() == 0 && sent.size() < (8 << 20)) sendLine();
    ASSERT_GT(port->bytesToWrite(), 0) << "the device never filled up";
    // More commands while it is full; the port's own attempts to write meet a full device.
    for (int i = 0; i < 50; ++i) sendLine();
    ProcessFor(50);
    EXPECT_TRUE(lost.isEmpty());
    ASSERT_TRUE(link->isOpen());

    QByteArray received;
    ASSERT_TRUE(ProcessUntil(
        [&] {
            // Reading on the module's side frees room, so the queued bytes can go out; all of them
            // must arrive, in order.
            received += pty.read(0, 0);
            return received.size() >= sent.size();
        },
        10000));
    // Position of the first differing byte, for the failure message.
    const auto differ = std::mismatch(received.begin(), received.end(), sent.begin(), sent.end()).first;
    EXPECT_TRUE(received == sent) << "first difference at byte " << differ - received.begin();
    EXPECT_TRUE(lost.isEmpty());
    EXPECT_TRUE(link->isOpen());

    // Still full and then pulled out: that is a loss, reported once.
    while (port->bytesToWrite() == 0 && line < 1000000) sendLine();
    pty.unplug();
    ASSERT_TRUE(ProcessUntil([&] { return !lost.isEmpty(); }));
    ProcessFor(50);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_FALSE(link->isOpen());
}

TEST_F(SerialLinkTest, UnplugDuringAWaitEndsItAsNotFound)
{
    link->setOpen(true);
    // Unplugging during the wait ends it with false, closes the link and reports the loss once.
    QTimer::singleShot(20, [&] { pty.unplug(); });
    EXPECT_FALSE(link->waitForText("OK!", 10));
    EXPECT_FALSE(link->isOpen());
    ASSERT_TRUE(ProcessUntil([&] { return !lost.isEmpty(); }));
    EXPECT_EQ(lost.size(), 1);
}

}  // namespace
