// The console window talking to its module, with fake services: buttons, replies, readings, the
// watchdog and discovery.
#include "common/conversions.h"
#include "common/profilefile.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/logview.h"
#include "ranging/mainwindow.h"
#include "ranging/stepchart.h"
#include "support/fakes.h"
#include "console_window_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Section of the settings file that holds the port name and the baud rate.
const QString kParameter = QStringLiteral("Parameter");

class ConsoleLink : public ConsoleWindowTest {
protected:
    // The window is only created, without the show sequence that start() runs, so the state
    // start-up would leave is set by hand below.
    void SetUp() override
    {
        // The settings file lives in the temporary folder, so that folder must exist.
        ASSERT_TRUE(dir.isValid());
        create();
        // Ticks come from the tests, never from the clock.
        window->Timer_WatchState->stop();
        // The state start-up leaves behind, with the form's settings.
        auto& st = window->st;
        // Letter D, readings in metres, a distance-only log format, a 0..100 range, an alarm after
        // three readings out of range and count plot mode.
        st.MeasureCommand = "D";
        st.UnitFactor = 1.0;
        st.LogFormat = QStringLiteral("DD.DDD");
        st.MaxDistance = 100.0;
        st.MinDistance = 0.0;
        st.TriggerCount = 3;
        st.PlotMode = 0;
    }

    ConsoleState& st() { return window->st; }
    QString lastMessage() const
    {
        // An empty message list splits into one empty string, so the result is then empty.
        const QStringList lines = window->memoMessage->toPlainText().split(QLatin1Char('\n'));
        return lines.isEmpty() ? QString() : lines.last();
    }
    // The fake clock's date and time in the system locale, as failure lines, alarm lines and panel
    // 1 show it.
    QString now() { return DateTimeText(clock.now, QLocale::system()); }
    QString setting(const QString& key) const
    {
        return ProfileFile(settingsPath).readString(kParameter, key, QStringLiteral("<none>"));
    }
    void writeSetting(const QString& key, const QString& value)
    {
        ProfileFile(settingsPath).writeString(kParameter, key, value);
    }
    // Runs queued events before the error list is checked.
    void settle() { QCoreApplication::processEvents(); }
};

// ---- buttons and measurement mode ----

TEST_F(ConsoleLink, SingleMeasurementEndsContinuousModeAndSendsTheCurrentLetter)
{
    // Continuous mode is on and its button shows image 8, as after starting it.
    st().AutoOn = true;
    window->btnAutoData->setImageIndex(8);
    tick.now = 5000;
    window->btnOneData->setEnabled(true);
    window->btnOneData->click();

    EXPECT_FALSE(st().AutoOn);
    EXPECT_EQ(window->btnAutoData->imageIndex(), 5);
    EXPECT_EQ(window->btnAutoData->text(), QStringLiteral("自动测量"));
    // The click stamps the send tick, clears the reply tick and sends the current letter.
    EXPECT_EQ(st().SendTick, 5000);
    EXPECT_EQ(st().ReplyTick, 0);
    EXPECT_EQ(port.sent, "D");
    // The reply is not followed by another command.
    port.deliver("D: 1.000m\r\n");
    // With continuous mode off the reply triggers no further send.
    EXPECT_EQ(port.sent, "D");
}

TEST_F(ConsoleLink, ContinuousButtonStartsAndStops)
{
    window->btnAutoData->setEnabled(true);
    tick.now = 7000;
    // Starting stamps the tick and sends the letter once; the button turns to image 8 and 中断测量,
    // and stopping restores image 5 and 自动测量.
    window->btnAutoData->click();
    EXPECT_TRUE(st().AutoOn);
    EXPECT_EQ(window->btnAutoData->imageIndex(), 8);
    EXPECT_EQ(window->btnAutoData->text(), QStringLiteral("中断测量"));
    EXPECT_EQ(st().SendTick, 7000);
    EXPECT_EQ(port.sent, "D");

    tick.now = 7100;
    window->btnAutoData->click();
    EXPECT_FALSE(st().AutoOn);
    EXPECT_EQ(window->btnAutoData->imageIndex(), 5);
    EXPECT_EQ(window->btnAutoData->text(), QStringLiteral("自动测量"));
    EXPECT_EQ(st().SendTick, 7000) << "stopping sends nothing and stamps nothing";
    EXPECT_EQ(port.sent, "D");
}

TEST_F(ConsoleLink, LaserButtonAlternatesOnAndOff)
{
    window->btnOpenLaser->setEnabled(true);
    // The first click sends O and sets tag 1 and image 4; the second sends C and goes back to tag
    // 0, image 2 and the text 打开激光.
    window->btnOpenLaser->click();
    EXPECT_EQ(window->btnOpenLaser->tag, 1);
    EXPECT_EQ(window->btnOpenLaser->imageIndex(), 4);
    window->btnOpenLaser->click();
    EXPECT_EQ(window->btnOpenLaser->tag, 0);
    EXPECT_EQ(window->btnOpenLaser->imageIndex(), 2);
    EXPECT_EQ(port.sent, "OC");
    EXPECT_EQ(window->btnOpenLaser->text(), QStringLiteral("打开激光"));
}

TEST_F(ConsoleLink, StatusButtonAsksForStatusAndTheReplyFillsBothLabels)
{
    window->btnState->setEnabled(true);
    window->btnState->click();
    EXPECT_EQ(port.sent, "S");
    // The reply's temperature and voltage fill the two labels without their units.
    port.deliver("S:25.4`C,12.1V\r\n");
    EXPECT_EQ(window->lblTemp->text(), QStringLiteral("25.4"));
    EXPECT_EQ(window->lblPower->text(), QStringLiteral("12.1"));
}

TEST_F(ConsoleLink, FailedButtonSendGoesToTheErrorBox)
{
    // An open failure on a button's send shows one error box carrying the port's own message.
    port.failOpen = QStringLiteral("Com3 cannot be opened");
    window->btnOneData->setEnabled(true);
    window->btnOneData->click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Com3 cannot be opened")));
}

TEST_F(ConsoleLink, MeasurementModeChoosesTheLetterAndSendsNothing)
{
    const QByteArray letters[] = {"D", "F", "M"};
    // Going to 2, back to 0 and to 2 again shows that each choice sets its letter and none sends
    // anything.
    for (int index : {1, 2, 0, 2}) {
        window->rdoMeasure->setItemIndex(index);
        EXPECT_EQ(st().MeasureCommand, letters[index]) << index;
    }
    EXPECT_TRUE(port.sent.isEmpty());
}

TEST_F(ConsoleLink, EmptyLetterSendsNothingButOpensThePort)
{
    // With no letter the port is opened but nothing is written, and a reading reply is not
    // counted.
    st().MeasureCommand.clear();
    window->btnOneDataClick();
    EXPECT_TRUE(port.sent.isEmpty());
    EXPECT_TRUE(port.open);
    port.deliver("D: 1.000m\r\n");
    EXPECT_EQ(st().MeasureCount, 0) << "with no letter every packet is ignored";
}

// ---- clock and watchdog ----

TEST_F(ConsoleLink, ClockShowsTheDateAndTimeInPanel1)
{
    // Outside continuous mode a watchdog tick only writes the fake clock's text into panel 1.
    window->Timer_WatchStateTimer();
    EXPECT_EQ(window->StatusBar->panelText(1), now());
    EXPECT_TRUE(port.log.isEmpty()) << "outside continuous mode a tick only writes the clock";
}

// A send tick, how long after it the watchdog ticks, and whether it must resend.
struct WatchdogCase {
    const char* name;
    qint64 sendTick;
    qint64 elapsed;
    bool fires;
};

// Lets gtest print a failing case by its name and its numbers.
void PrintTo(const WatchdogCase& c, std::ostream* os)
{
    *os << c.name << ": sent at " << c.sendTick << ", tick " << c.elapsed << " ms later";
}

class Watchdog : public ConsoleLink, public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(Watchdog, FiresOnlyAfterMoreThan2000ms)
{
    // Past 2000 ms the watchdog opens Com0 at 19200, discards both buffers and sends D, then
    // stamps the send tick and clears the reply tick; otherwise it touches no port and stores the
    // tick as the reply tick.
    const auto& c = GetParam();
    st().AutoOn = true;
    st().SendTick = c.sendTick;
    tick.now = c.sendTick + c.elapsed;
    window->Timer_WatchStateTimer();
    if (c.fires) {
        EXPECT_EQ(port.log, QStringList({QStringLiteral("open Com0 19200"), QStringLiteral("discardInput"),
                                         QStringLiteral("discardOutput"), QStringLiteral("send D")}));
        EXPECT_EQ(st().SendTick, tick.now);
        EXPECT_EQ(st().ReplyTick, 0);
    } else {
        EXPECT_TRUE(port.log.isEmpty());
        EXPECT_EQ(st().SendTick, c.sendTick);
        EXPECT_EQ(st().ReplyTick, tick.now);
    }
}

// Exactly 2000 ms stays quiet and 2001 fires, so the bound is strictly greater; each instance is
// named after its case, e.g. at2001.
INSTANTIATE_TEST_SUITE_P(
    Ticks, Watchdog,
    ::testing::Values(WatchdogCase{"exactly2000", 1000, 2000, false}, WatchdogCase{"at2001", 1000, 2001, true},
                      // A 64-bit tick goes on past where a 32-bit count would wrap.
                      WatchdogCase{"past32BitWrap", 0xFFFFFF00LL, 2001, true},
                      WatchdogCase{"past32BitWrapQuiet", 0xFFFFFF00LL, 2000, false},
                      WatchdogCase{"farBeyond", 0x7'0000'0000LL, 1'000'000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleLink, WatchdogStampsAfterItsSend)
{
    // Sent at 1000 and ticked at 4000, 3000 ms late, so the watchdog fires and sends.
    st().AutoOn = true;
    st().SendTick = 1000;
    tick.now = 4000;
    port.onWait = nullptr;
    // The send itself takes time; the stamp is read anew after it.
    port.failSend.reset();
    window->Timer_WatchStateTimer();
    EXPECT_EQ(st().SendTick, 4000);
}

// ---- replies ----

struct ResendCase {
    const char* name;
    QByteArray packet;
};

void PrintTo(const ResendCase& c, std::ostream* os)
{
    *os << c.name << ": " << ::testing::PrintToString(c.packet.toStdString());
}

class ContinuousResend : public ConsoleLink, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(ContinuousResend, FollowsEveryKindOfPacket)
{
    // In continuous mode every packet, whatever it holds, is followed by a new send of the letter,
    // stamped with the tick at which the packet came: 600 here.
    st().AutoOn = true;
    st().SendTick = 100;
    tick.now = 600;
    port.deliver(GetParam().packet);
    EXPECT_EQ(port.sent, "D");
    EXPECT_EQ(st().SendTick, 600);
}

// The garbage packet is built with an explicit length of 7, so the NUL byte inside it is kept.
INSTANTIATE_TEST_SUITE_P(
    Packets, ContinuousResend,
    ::testing::Values(ResendCase{"status", "S:25.4`C,12.1V\r\n"}, ResendCase{"lineEndOnly", "\r\n"},
                      ResendCase{"okAnswer", "OK!\r\n"}, ResendCase{"otherLetter", "F: 1.000m\r\n"},
                      ResendCase{"failure", "D:Er01\r\n"}, ResendCase{"reading", "D: 1.000m\r\n"},
                      ResendCase{"garbage", QByteArray("\x01\xff\x00zz\r\n", 7)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleLink, ResendFollowsAPacketWhoseHandlingRaised)
{
    // A sound player that throws makes the handling of a failure reply raise.
    struct ThrowingSounds : ISoundPlayer {
        void play(const QString&) override { throw std::runtime_error("no sound device"); }
    } throwing;
    // Its own port and settings file keep this window apart from the fixture's window, which would
    // otherwise also take the delivered packets.
    FakeSerialPort otherPort;
    TfrmMain w(ConsoleServices{otherPort, probe, tick, clock, throwing, dialogs,
                               dir.filePath(QStringLiteral("Other.INI"))});
    w.Timer_WatchState->stop();
    w.st.MeasureCommand = "D";
    w.st.SoundOn = true;
    w.st.AutoOn = true;
    // Although the handling threw, the letter is resent, the exception's message goes to an error
    // box and the failure line is already in the message list.
    otherPort.deliver("D:Er01\r\n");
    EXPECT_EQ(otherPort.sent, "D");
    EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("no sound device")});
    EXPECT_TRUE(w.memoMessage->toPlainText().endsWith(QStringLiteral("测量失败！")));
}

TEST_F(ConsoleLink, LetterChangedDuringContinuousModeIgnoresTheLateReplyButSendsTheNewLetter)
{
    st().AutoOn = true;
    // Switching to F while a D reply is due: the late D reply is not counted, and the resend uses
    // F.
    window->rdoMeasure->setItemIndex(1);
    port.deliver("D: 1.000m\r\n");
    EXPECT_EQ(st().MeasureCount, 0);
    EXPECT_EQ(port.sent, "F");
}

TEST_F(ConsoleLink, FailureReplyAddsTheFailureLineAndSoundWhenOn)
{
    // The failure line is the fake clock's text, three spaces and 测量失败！; no sound plays while
    // sound is off.
    port.deliver("D:Er01\r\n");
    EXPECT_EQ(lastMessage(), now() + QStringLiteral("   测量失败！"));
    EXPECT_TRUE(sounds.played.isEmpty());

    // With sound on a failure plays Error.wav; failures neither count as readings nor add to the
    // log.
    st().SoundOn = true;
    port.deliver("D:Er01\r\n");
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("Error.wav")});
    EXPECT_EQ(window->memoMessage->toPlainText().count(QStringLiteral("测量失败！")), 2);
    EXPECT_EQ(st().MeasureCount, 0);
    EXPECT_TRUE(window->memoContent->logText().isEmpty());
}

// What the user typed into the message list stays as typed; a failure or alarm line is added as
// the next line, never after an empty one.
struct MessageListCase {
    const char* name;
    const char* typed;  // '\n' is the Enter key
    const char* after;  // '#' stands for the added line
};

void PrintTo(const MessageListCase& c, std::ostream* os)
{
    *os << c.name << ": typed " << ::testing::PrintToString(c.typed);
}

class MessageList : public ConsoleLink, public ::testing::WithParamInterface<MessageListCase> {
protected:
    // Clears the list and types the text key by key, turning each '\n' into the Enter key, so the
    // list holds what a user would have typed.
    void typeIntoMessageList(const QString& text)
    {
        window->memoMessage->clear();
        for (const QChar c : text) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(window->memoMessage, Qt::Key_Return);
            else
                QTest::keyClicks(window->memoMessage, QString(c));
        }
    }
};

TEST_P(MessageList, AddsTheLineRightAfterTheText)
{
    const auto& c = GetParam();
    // Guard on with a maximum of 10 and one trigger, so a single 11.0 m reading adds the alarm
    // line.
    st().GuardOn = true;
    st().MaxDistance = 10.0;
    st().TriggerCount = 1;
    struct {
        const char* kind;
        QByteArray packet;
        QString line;
    } const adders[] = {
        {"failure line", "D:Er01\r\n", now() + QStringLiteral("   测量失败！")},
        {"alarm line", "D: 11.0m\r\n", now() + QStringLiteral(" - 1 检测到异常！")},
    };
    for (const auto& adder : adders) {
        SCOPED_TRACE(adder.kind);
        // Each adder starts from count 0 and freshly typed text.
        st().MeasureCount = 0;
        typeIntoMessageList(QString::fromUtf8(c.typed));
        // Typing must reproduce the text exactly before the added line is checked.
        ASSERT_EQ(window->memoMessage->toPlainText().toStdString(), c.typed);
        port.deliver(adder.packet);
        EXPECT_EQ(window->memoMessage->toPlainText().toStdString(),
                  QString::fromUtf8(c.after).replace('#', adder.line).toStdString());
    }
}

// A typed final line break is used rather than doubled, while a typed empty line before it stays:
// "abc\n\n" becomes "abc\n\n#".
INSTANTIATE_TEST_SUITE_P(
    Typed, MessageList,
    ::testing::Values(MessageListCase{"empty", "", "#"}, MessageListCase{"oneLine", "abc", "abc\n#"},
                      MessageListCase{"lineBreak", "abc\n", "abc\n#"},
                      MessageListCase{"emptyLineTyped", "abc\n\n", "abc\n\n#"},
                      MessageListCase{"onlyALineBreak", "\n", "\n#"},
                      MessageListCase{"twoLines", "abc\ndef", "abc\ndef\n#"},
                      MessageListCase{"twoLinesAndBreak", "abc\ndef\n", "abc\ndef\n#"},
                      MessageListCase{"trailingBlank", "abc ", "abc \n#"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- readings ----

TEST_F(ConsoleLink, ReadingIsShownTimedLoggedAndCounted)
{
    // 1.000 m times 3.28084 plus the offset of 1.0 gives 4.28084, shown as 4.281ft; the reply came
    // 10125 - 10000 = 125 ms after the send, shown as 0.125s.
    st().UnitFactor = 3.28084;
    st().DistanceOffset = 1.0;
    st().LogFormat = QStringLiteral("DD.DDD(TT.TTT)");
    st().SendTick = 10'000;
    tick.now = 10'125;
    port.deliver("D: 1.000m\r\n");
    EXPECT_EQ(window->lblMeasure->text(), QStringLiteral("4.281ft"));
    EXPECT_EQ(window->lblShowMessage->text(), QStringLiteral("4.281ft"));
    EXPECT_EQ(window->lblTime->text(), QStringLiteral("0.125s"));
    // One reading is counted and its 0.125 s added to the elapsed total; the log entry follows the
    // format and ends with a space.
    EXPECT_EQ(st().MeasureCount, 1);
    EXPECT_DOUBLE_EQ(st().ElapsedTotal, 0.125);
    EXPECT_EQ(window->memoContent->logText(), QStringLiteral("4.281ft(0.125s) "));

    st().LogFormat = QStringLiteral("DD.DDD(NNNN)");
    port.deliver("D: garbled m\r\n");  // right after the first: shown with the next frame
    waitForFrames();
    // The unreadable distance becomes 0, and 0 * 3.28084 + 1.0 = 1.000ft, logged as reading number
    // 2.
    EXPECT_EQ(window->lblMeasure->text(), QStringLiteral("1.000ft")) << "an unreadable distance is 0";
    EXPECT_EQ(window->memoContent->logText(), QStringLiteral("4.281ft(0.125s) 1.000ft(2) "));
}

TEST_F(ConsoleLink, LogEntryGoesInFrontOfATypedFinalLineBreak)
{
    // A line break typed at the end of the log stays last, and the new entry goes in front of it.
    window->memoContent->appendToLastLine(QStringLiteral("note\n"));
    port.deliver("D: 2.000m\r\n");
    EXPECT_EQ(window->memoContent->logText(), QStringLiteral("note2.000m \n"));
}

TEST_F(ConsoleLink, AlarmAfterTriggerCountAndSounds)
{
    // Only one run of two readings above 10 occurs, 11 then 12, so there is one alarm line
    // numbered 2 and AbnormalCount 1; 7 is in range, and 4 below 5 starts a run too short to
    // alarm; the warning sound plays before the normal one.
    st().SoundOn = true;
    st().GuardOn = true;
    st().MaxDistance = 10.0;
    st().MinDistance = 5.0;
    st().TriggerCount = 2;
    for (const char* packet : {"D: 11.0m\r\n", "D: 12.0m\r\n", "D: 7.0m\r\n", "D: 4.0m\r\n"}) port.deliver(packet);
    EXPECT_EQ(window->memoMessage->toPlainText(), now() + QStringLiteral(" - 2 检测到异常！"));
    EXPECT_EQ(sounds.played, QStringList({QStringLiteral("Warn.wav"), QStringLiteral("Normal.wav")}));
    EXPECT_EQ(st().AbnormalCount, 1);
}

TEST_F(ConsoleLink, BottomAxisFollowsFromReading201InCountModes)
{
    const double minimum = window->Chart1->bottomMinimum();
    const double maximum = window->Chart1->bottomMaximum();
    // 200 readings leave the axis where it was; the 201st moves it to 1..201, a 200-wide window
    // ending at the newest count.
    for (int i = 0; i < 200; ++i) port.deliver("D: 1.000m\r\n");
    EXPECT_EQ(window->Chart1->bottomMinimum(), minimum);
    EXPECT_EQ(window->Chart1->bottomMaximum(), maximum);
    port.deliver("D: 1.000m\r\n");
    EXPECT_EQ(window->Chart1->bottomMinimum(), 1.0);
    EXPECT_EQ(window->Chart1->bottomMaximum(), 201.0);
    EXPECT_EQ(window->Chart1->point(window->Chart1->pointCount() - 1), QPointF(201, 1.0));
}

TEST_F(ConsoleLink, TimeModeWindowFollowsEvenAfterOneVeryLongReply)
{
    // In time mode the X value is the elapsed total in seconds.
    st().PlotMode = 1;
    // No command sent since start-up: the reply time is the whole tick.
    st().SendTick = 0;
    // A 500 s reply makes the total 500, and the window follows straight to 300..500.
    tick.now = 500'000;
    port.deliver("D: 3.000m\r\n");
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_DOUBLE_EQ(window->Chart1->bottomMinimum(), 300.0);
    EXPECT_DOUBLE_EQ(window->Chart1->bottomMaximum(), 500.0);

    // A further 250 ms reply moves the window by 0.25, with the point at X 500.25.
    st().SendTick = tick.now;
    tick.now += 250;
    port.deliver("D: 3.000m\r\n");
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_DOUBLE_EQ(window->Chart1->bottomMinimum(), 300.25);
    EXPECT_DOUBLE_EQ(window->Chart1->bottomMaximum(), 500.25);
    EXPECT_EQ(window->Chart1->point(window->Chart1->pointCount() - 1), QPointF(500.25, 3.0));

    // After the total is reset the window comes back down without a refusal.
    window->ToolButton3Click();
    st().SendTick = 0;
    // With the total reset, a 201 s reply makes it 201 and the window 1..201.
    tick.now = 201'000;
    port.deliver("D: 3.000m\r\n");
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_DOUBLE_EQ(window->Chart1->bottomMinimum(), 1.0);
    EXPECT_DOUBLE_EQ(window->Chart1->bottomMaximum(), 201.0);
}

TEST_F(ConsoleLink, ReplyTimeModePlotsSecondsAndNoModeAddsNoPoint)
{
    // Plot mode 2 plots the reply time in seconds against the count: 1250 - 1000 = 250 ms gives
    // (1, 0.25).
    st().PlotMode = 2;
    st().SendTick = 1000;
    tick.now = 1250;
    port.deliver("D: 3.000m\r\n");
    EXPECT_EQ(window->Chart1->point(window->Chart1->pointCount() - 1), QPointF(1, 0.25));

    const int points = window->Chart1->pointCount();
    // With mode -1 the reading is still counted but adds no point.
    st().PlotMode = -1;
    port.deliver("D: 3.000m\r\n");
    EXPECT_EQ(window->Chart1->pointCount(), points);
    EXPECT_EQ(st().MeasureCount, 2);
}

TEST_F(ConsoleLink, ReadingGoesAfterTheZeroPointOfTheSameX)
{
    // Five zero points labelled 1 to 5 go in before the readings.
    for (int i = 1; i <= 5; ++i) window->Chart1->addValue(0.0, QString::number(i));
    port.deliver("D: 2.000m\r\n");
    port.deliver("D: 3.000m\r\n");
    // Zero points sit at X 0..4; the readings at X 1 and 2 follow the zero point of their X.
    const int n = window->Chart1->pointCount();
    ASSERT_EQ(n, 7);
    QList<QPointF> points;
    for (int i = 0; i < n; ++i) points << window->Chart1->point(i);
    EXPECT_EQ(points, QList<QPointF>({{0, 0}, {1, 0}, {1, 2}, {2, 0}, {2, 3}, {3, 0}, {4, 0}}));
}

// ---- a lasting serial failure ----

TEST_F(ConsoleLink, LastingFailureIsReportedOnceAndMeasuringResumes)
{
    st().AutoOn = true;
    // Continuous mode on port 3, with every open failing as a missing device.
    port.number = 3;
    port.failOpen = QStringLiteral("Com3: no such device");
    port.failFault = SerialFault::Missing;
    int nestedTicks = 0;
    // While the box is open the timer keeps ticking.
    dialogs.duringBox = [&] {
        // Three nested ticks run while the box is open, each 2500 ms on and so past the 2000 ms
        // bound.
        for (int i = 0; i < 3; ++i) {
            tick.now += 2500;
            window->Timer_WatchStateTimer();
            ++nestedTicks;
        }
    };
    // Five outer ticks, each past the bound, keep failing; with the nested ones they still give a
    // single box.
    for (int i = 0; i < 5; ++i) {
        tick.now += 2500;
        window->Timer_WatchStateTimer();
        settle();
    }
    EXPECT_EQ(nestedTicks, 3);
    // The box names Com3 and the missing-device reason and says measuring will resume; nothing
    // reached the port.
    EXPECT_EQ(dialogs.errors,
              QStringList{QStringLiteral("与测距模块的通信中断：串口 Com3 不存在。\n模块恢复后将自动继续测量。")});
    EXPECT_TRUE(port.sent.isEmpty());

    // The module is back: the next watchdog tick sends, and replies keep the cycle going.
    port.failOpen.reset();
    tick.now += 2500;
    window->Timer_WatchStateTimer();
    EXPECT_EQ(port.sent, "D");
    port.deliver("D: 1.000m\r\n");
    // The reply is counted and followed by the next send, so two D have gone out.
    EXPECT_EQ(port.sent, "DD");
    EXPECT_EQ(st().MeasureCount, 1);

    // A new outage later is a new report.
    port.failSend = QStringLiteral("write failed");
    // The send after this reply fails, which begins a new outage and so a second box.
    port.deliver("D: 1.000m\r\n");
    settle();
    EXPECT_EQ(dialogs.errors.size(), 2);
}

TEST_F(ConsoleLink, FailedStartOfContinuousModeKeepsRunningAndRetriesQuietly)
{
    // A click that cannot open the port still leaves continuous mode on; the retry 3000 ms later
    // fails quietly, so one box covers both.
    port.failOpen = QStringLiteral("busy");
    window->btnAutoData->setEnabled(true);
    window->btnAutoData->click();
    EXPECT_TRUE(st().AutoOn);
    tick.now += 3000;
    window->Timer_WatchStateTimer();
    settle();
    EXPECT_EQ(dialogs.errors.size(), 1);
}

TEST_F(ConsoleLink, LinkLostIsOneReportTogetherWithTheRetries)
{
    st().AutoOn = true;
    port.number = 3;
    // The window gave the port a handler for a lost link; calling it passes the loss in English,
    // as the serial component reports it.
    ASSERT_TRUE(port.linkLostHandler);
    port.linkLostHandler(QStringLiteral("Serial port Com3 stopped working and has been closed."));
    port.failOpen = QStringLiteral("Com3: no such device");
    port.failFault = SerialFault::Missing;
    // Three failing retries after the loss add no box of their own: one box with the lost-link
    // reason covers them.
    for (int i = 0; i < 3; ++i) {
        tick.now += 2500;
        window->Timer_WatchStateTimer();
    }
    settle();
    EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("与测距模块的通信中断：串口 Com3 停止工作，已被关闭。"
                                                         "请检查串口适配器是否插好。\n模块恢复后将自动继续测量。")});
}

// The box is the console's own: whatever the serial component says in its English, the box says it
// in Chinese, naming the port.
TEST_F(ConsoleLink, TheLinkFailureBoxIsChineseThroughout)
{
    const struct {
        SerialFault fault;
        QString reason;
    } cases[] = {
        {SerialFault::Other, QStringLiteral("串口 Com7 出现故障。")},
        {SerialFault::NoPort, QStringLiteral("没有选择串口。")},
        {SerialFault::Missing, QStringLiteral("串口 Com7 不存在。")},
        {SerialFault::InUse, QStringLiteral("串口 Com7 正被其他程序使用。")},
        {SerialFault::CannotOpen, QStringLiteral("串口 Com7 无法打开。")},
        {SerialFault::Settings, QStringLiteral("串口 Com7 不接受所设的通信参数。")},
        {SerialFault::CannotSend, QStringLiteral("串口 Com7 无法发送数据。")},
    };
    // Each fault kind maps to its Chinese reason naming Com7, set between a fixed head and the
    // sentence that measuring will resume.
    const QString head = QStringLiteral("与测距模块的通信中断：");
    const QString resumes = QStringLiteral("\n模块恢复后将自动继续测量。");
    st().AutoOn = true;
    port.number = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        dialogs.errors.clear();
        // The English message is the same in every case; only the fault kind chooses the reason.
        port.failSend = QStringLiteral("Serial port Com7 could not send: Input/output error.");
        port.failFault = c.fault;
        tick.now += 2500;
        window->Timer_WatchStateTimer();
        settle();
        EXPECT_EQ(dialogs.errors, QStringList{head + c.reason + resumes});
        // A send that goes through ends the outage.
        port.failSend.reset();
        tick.now += 2500;
        window->Timer_WatchStateTimer();
    }

    // A loss while not measuring: nothing resumes by itself.
    st().AutoOn = false;
    // Without continuous mode the box lacks the sentence about resuming.
    dialogs.errors.clear();
    port.linkLostHandler(QStringLiteral("Serial port Com7 stopped working and has been closed."));
    settle();
    EXPECT_EQ(dialogs.errors,
              QStringList{head + QStringLiteral("串口 Com7 停止工作，已被关闭。请检查串口适配器是否插好。")});
}

// ---- discovery ----

class Discovery : public ConsoleLink {
protected:
    QStringList panelTexts;  // panel 2 as seen inside each wait

    void answerAt(int number, int baud)
    {
        // Records panel 2 at each wait and answers only waits for "OK!" on the given port number
        // at the given baud rate.
        port.onWait = [this, number, baud](const FakeSerialPort& p, const QByteArray& text) {
            panelTexts << window->StatusBar->panelText(2);
            return text == "OK!" && p.number == number && p.baudRate == baud;
        };
    }
    bool moduleButtonsEnabled() const
    {
        // All four module buttons must be enabled.
        return window->btnState->isEnabled() && window->btnOpenLaser->isEnabled() &&
               window->btnOneData->isEnabled() && window->btnAutoData->isEnabled();
    }
};

TEST_F(Discovery, NoStoredPortScansFromCom1AndStoresThePortFound)
{
    // With no stored port the probe list begins with "0", then runs from Com1 upward and stops at
    // the port that answers.
    probe.present = {QStringLiteral("Com2"), QStringLiteral("Com5")};
    answerAt(5, 9600);
    window->ToolButton1->click();

    QStringList expectedProbes{QStringLiteral("0")};
    for (int n = 1; n <= 5; ++n) expectedProbes << QStringLiteral("Com%1").arg(n);
    EXPECT_EQ(probe.probed, expectedProbes);
    // Each present port is tried at 19200 and then at 9600: open, discard input, send C, wait,
    // close; the port that answers stays open and gets the status request S.
    EXPECT_EQ(port.log, QStringList({
                            "open Com2 19200", "discardInput", "send C", "wait 4f4b21", "close",
                            "open Com2 9600", "discardInput", "send C", "wait 4f4b21", "close",
                            "open Com5 19200", "discardInput", "send C", "wait 4f4b21", "close",
                            "open Com5 9600", "discardInput", "send C", "wait 4f4b21", "send S",
                        }));
    // During every wait panel 2 names the port being tried as present and usable.
    EXPECT_EQ(panelTexts, QStringList({QStringLiteral("Com2端口存在并可用"), QStringLiteral("Com2端口存在并可用"),
                                       QStringLiteral("Com5端口存在并可用"), QStringLiteral("Com5端口存在并可用")}));
    // The ready text names the baud rate found, and both the port name and the baud are stored.
    EXPECT_EQ(window->StatusBar->panelText(2), QStringLiteral("模块已就绪(9600)"));
    EXPECT_TRUE(moduleButtonsEnabled());
    EXPECT_TRUE(port.open);
    EXPECT_EQ(setting(QStringLiteral("ComNum")), QStringLiteral("Com5"));
    EXPECT_EQ(setting(QStringLiteral("Baud")), QStringLiteral("9600"));
}

TEST_F(Discovery, StoredPortIsAskedFirstAndAloneWhenItAnswers)
{
    writeSetting(QStringLiteral("ComNum"), QStringLiteral("Com7"));
    writeSetting(QStringLiteral("Baud"), QStringLiteral("19200"));
    probe.present = {QStringLiteral("Com1"), QStringLiteral("Com7")};
    answerAt(7, 19200);
    window->BitBtn1Click();
    // The stored port answers, so it is the only one probed.
    EXPECT_EQ(probe.probed, QStringList{QStringLiteral("Com7")});
    EXPECT_EQ(window->StatusBar->panelText(2), QStringLiteral("模块已就绪(19200)"));
    EXPECT_EQ(setting(QStringLiteral("ComNum")), QStringLiteral("Com7"));
    EXPECT_EQ(setting(QStringLiteral("Baud")), QStringLiteral("19200"));
}

TEST_F(Discovery, StoredPortWithoutModuleIsSkippedByTheScanExactlyByName)
{
    writeSetting(QStringLiteral("ComNum"), QStringLiteral("Com3"));
    probe.present = {QStringLiteral("Com3")};
    answerAt(99, 19200);
    window->BitBtn1Click();
    // The stored Com3 is probed first and then skipped by the scan, so 1 + 254 = 255 probes ending
    // at Com255.
    EXPECT_EQ(probe.probed.count(QStringLiteral("Com3")), 1);
    EXPECT_EQ(probe.probed.size(), 255);
    EXPECT_EQ(probe.probed.first(), QStringLiteral("Com3"));
    EXPECT_EQ(probe.probed.last(), QStringLiteral("Com255"));
    EXPECT_EQ(window->StatusBar->panelText(2), QStringLiteral("没有发现测距模块"));
    EXPECT_FALSE(port.open);
    EXPECT_EQ(setting(QStringLiteral("Baud")), QStringLiteral("<none>")) << "nothing is stored without a module";
}

TEST_F(Discovery, StoredNameInOtherLetterCaseIsProbedTwiceAndWrittenBackAsStored)
{
    writeSetting(QStringLiteral("ComNum"), QStringLiteral("COM3"));
    probe.present = {QStringLiteral("COM3"), QStringLiteral("Com3")};
    answerAt(99, 19200);
    window->BitBtn1Click();
    // "COM3" and "Com3" differ in case, so the scan does not skip Com3 and both are probed.
    EXPECT_EQ(probe.probed.count(QStringLiteral("COM3")), 1);
    EXPECT_EQ(probe.probed.count(QStringLiteral("Com3")), 1);

    answerAt(3, 19200);
    window->BitBtn1Click();
    // Once found, the name is written back as it was stored, "COM3".
    EXPECT_EQ(setting(QStringLiteral("ComNum")), QStringLiteral("COM3"));
}

TEST_F(Discovery, NothingFoundLeavesButtonsAndSettingsAlone)
{
    window->BitBtn1Click();
    // No stored port and none present: "0" plus Com1..Com255 make 256 probes, no port is opened
    // and no settings file is written.
    EXPECT_EQ(probe.probed.size(), 256);
    EXPECT_EQ(window->StatusBar->panelText(2), QStringLiteral("没有发现测距模块"));
    EXPECT_FALSE(moduleButtonsEnabled());
    EXPECT_TRUE(port.log.isEmpty());
    EXPECT_FALSE(QFile::exists(window->services().settingsPath));
}

TEST_F(Discovery, PortWithoutModuleGetsItsTextAndIsClosed)
{
    probe.present = {QStringLiteral("Com4")};
    answerAt(99, 19200);
    window->BitBtn1Click();
    EXPECT_EQ(window->StatusBar->panelText(2), QStringLiteral("没有发现测距模块"));
    // The port's own text is written before the discovery's last word.
    panelTexts.clear();
    // Every wait fails, so the port's own not-found text stays in panel 2 and the port ends
    // closed.
    port.onWait = [&](const FakeSerialPort&, const QByteArray&) { return false; };
    EXPECT_FALSE(window->TryComPort(QStringLiteral("Com4")));
    EXPECT_EQ(window->StatusBar->panelText(2), QStringLiteral("Com4端口没有发现测距模块"));
    EXPECT_FALSE(port.open);
}

// The stored baud text and the two rates expected to be tried, in order.
struct RateCase {
    const char* name;
    const char* stored;  // nullptr: key missing
    int first;
    int second;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name << ": stored baud " << (c.stored ? c.stored : "missing");
}

class Rates : public Discovery, public ::testing::WithParamInterface<RateCase> {};

TEST_P(Rates, TriedAtOnePort)
{
    const auto& c = GetParam();
    if (c.stored) writeSetting(QStringLiteral("Baud"), QString::fromLatin1(c.stored));
    probe.present = {QStringLiteral("Com1")};
    QList<int> tried;
    // Records the rate of each wait and never answers, so both rates are tried.
    port.onWait = [&](const FakeSerialPort& p, const QByteArray&) {
        tried << p.baudRate;
        return false;
    };
    EXPECT_FALSE(window->TryComPort(QStringLiteral("Com1")));
    EXPECT_EQ(tried, QList<int>({c.first, c.second}));
}

// The stored rate comes first and the other of 19200 and 9600 second; a missing or non-number
// value acts as 19200, and 115200 is followed by 9600.
INSTANTIATE_TEST_SUITE_P(
    StoredBaud, Rates,
    ::testing::Values(RateCase{"missing", nullptr, 19200, 9600}, RateCase{"notANumber", "fast", 19200, 9600},
                      RateCase{"at19200", "19200", 19200, 9600}, RateCase{"at9600", "9600", 9600, 19200},
                      RateCase{"other", "115200", 115200, 9600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Discovery, SettingsAreWrittenBeforeTheStatusRequest)
{
    probe.present = {QStringLiteral("Com2")};
    // The first wait answers and makes the next send fail.
    port.onWait = [&](const FakeSerialPort&, const QByteArray&) {
        port.failSend = QStringLiteral("output full");  // the next send, the status request, fails
        return true;
    };
    window->ToolButton1->click();
    // The status request fails with one box, yet the port name and the baud are already stored.
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(setting(QStringLiteral("ComNum")), QStringLiteral("Com2"));
    EXPECT_EQ(setting(QStringLiteral("Baud")), QStringLiteral("19200"));
}

TEST_F(Discovery, UnwritableSettingsEndDiscoveryAfterTheReadyText)
{
    window.reset();
    // A settings path inside folders that do not exist makes storing the port fail.
    window = std::make_unique<TfrmMain>(ConsoleServices{
        port, probe, tick, clock, sounds, dialogs, dir.filePath(QStringLiteral("missing/folder/Zelvor.INI"))});
    window->Timer_WatchState->stop();
    probe.present = {QStringLiteral("Com2")};
    answerAt(2, 19200);
    window->ToolButton1->click();
    // One box for the failed write; the ready text, the enabled buttons and the open port remain,
    // but no status request goes out.
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(window->StatusBar->panelText(2), QStringLiteral("模块已就绪(19200)"));
    EXPECT_TRUE(moduleButtonsEnabled());
    EXPECT_TRUE(port.open);
    EXPECT_FALSE(port.sent.endsWith("S"));
}

TEST_F(Discovery, StoredNameThatIsNoNumberEndsDiscoveryWithAnError)
{
    writeSetting(QStringLiteral("ComNum"), QStringLiteral("ComX"));
    probe.present = {QStringLiteral("ComX"), QStringLiteral("Com1")};
    window->ToolButton1->click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    // The text after "Com" is read as a number; "X" is none, so discovery ends with this box after
    // probing only ComX.
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("'X' is not a valid integer value")));
    EXPECT_EQ(probe.probed, QStringList{QStringLiteral("ComX")});
    EXPECT_EQ(window->StatusBar->panelText(2), QStringLiteral("ComX端口存在并可用"));
}

TEST_F(Discovery, ClickDuringAWaitDoesNotStartASecondDiscovery)
{
    probe.present = {QStringLiteral("Com1"), QStringLiteral("Com2")};
    int clicks = 0;
    // Every wait clicks the button again; the four waits are Com1 and Com2, each at 19200 and
    // 9600, and none of those clicks adds a probe.
    port.duringWait = [&] {
        ++clicks;
        window->ToolButton1->click();
    };
    answerAt(2, 9600);
    window->ToolButton1->click();
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(probe.probed, QStringList({QStringLiteral("0"), QStringLiteral("Com1"), QStringLiteral("Com2")}));
    // Once it has ended, a click starts a new one.
    port.duringWait = nullptr;
    // A later click starts a new discovery, which probes the now stored Com2 alone.
    window->ToolButton1->click();
    EXPECT_EQ(probe.probed.size(), 4);
    EXPECT_EQ(probe.probed.last(), QStringLiteral("Com2"));
}

TEST_F(Discovery, WatchdogStaysQuietWhileADiscoveryWaits)
{
    st().AutoOn = true;
    probe.present = {QStringLiteral("Com1")};
    // Each wait moves the tick 5000 ms on and runs the watchdog; only C and S go out.
    port.duringWait = [&] {
        tick.now += 5000;
        window->Timer_WatchStateTimer();
    };
    answerAt(1, 19200);
    window->BitBtn1Click();
    EXPECT_EQ(port.sent, "CS");
    EXPECT_TRUE(st().AutoOn);
    // The status reply restarts continuous measuring on the port found.
    port.deliver("S:25.4`C,12.1V\r\n");
    // The status reply is answered with D, so continuous measuring goes on at the port found.
    EXPECT_EQ(port.sent, "CSD");
}

TEST_F(Discovery, ClosingDuringAWaitCountsAsNotFoundAndStopsTheScan)
{
    probe.present = {QStringLiteral("Com1"), QStringLiteral("Com2")};
    window->show();
    // Closing the window in the first wait aborts it: the scan stops at Com1 with only C sent, the
    // port closed, nothing stored and the module buttons disabled.
    port.duringWait = [&] {
        if (!port.aborted) window->close();
    };
    port.onWait = [](const FakeSerialPort&, const QByteArray&) { return true; };  // unless aborted
    window->BitBtn1Click();
    EXPECT_EQ(probe.probed, QStringList({QStringLiteral("0"), QStringLiteral("Com1")}));
    EXPECT_EQ(port.sent, "C") << "no second attempt, no status request";
    EXPECT_FALSE(port.open);
    EXPECT_EQ(setting(QStringLiteral("ComNum")), QStringLiteral("<none>"));
    EXPECT_FALSE(moduleButtonsEnabled());
}

} // namespace
