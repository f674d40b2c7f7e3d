// The window's side of the module link: replies, readings, measurement control and discovery.
#include "ranging/mainwindow.h"

#include "common/conversions.h"
#include "common/gbk.h"
#include "common/profilefile.h"
#include "ranging/consolewidgets.h"
#include "ranging/logview.h"
#include "ranging/pacedlabels.h"
#include "ranging/protocol.h"
#include "ranging/reading.h"
#include "ranging/stepchart.h"
#include "common/widgets.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <exception>

namespace {

const QString kParameter = QStringLiteral("Parameter");
constexpr qint64 kWatchdogMs = 2000;
constexpr int kReplyWaitTicks = 10;

// The console's own box words the serial component's failures in Chinese.
QString LinkFailureReason(SerialFault fault, int portNumber)
{
    const QString port = QStringLiteral("串口 Com%1 ").arg(portNumber);
    switch (fault) {
    case SerialFault::NoPort: return QStringLiteral("没有选择串口。");
    case SerialFault::Missing: return port + QStringLiteral("不存在。");
    case SerialFault::InUse: return port + QStringLiteral("正被其他程序使用。");
    case SerialFault::CannotOpen: return port + QStringLiteral("无法打开。");
    case SerialFault::Settings: return port + QStringLiteral("不接受所设的通信参数。");
    case SerialFault::CannotSend: return port + QStringLiteral("无法发送数据。");
    case SerialFault::Lost: return port + QStringLiteral("停止工作，已被关闭。请检查串口适配器是否插好。");
    case SerialFault::Other: break;
    }
    return port + QStringLiteral("出现故障。");
}

} // namespace

QString TfrmMain::dateTimeNow()
{
    return DateTimeText(m_services.clock.localNow(), QLocale::system());
}

// The message list is a list of lines: a text that already ends in a line break (the user may type
// into the list) takes the new line right after that break, not after an empty line.
void TfrmMain::addMessageLine(const QString& line)
{
    QTextCursor end(memoMessage->document());
    end.movePosition(QTextCursor::End);
    if (end.block().text().isEmpty())
        end.insertText(line);
    else
        memoMessage->appendPlainText(line);
}

// ---- replies and readings ----

void TfrmMain::ApdDataPacket1StringPacket(const QByteArray& Data)
{
    std::exception_ptr failure;
    bool afterPause = false;
    try {
        st.ReplyTick = m_services.tick.nowMs();
        switch (ClassifyReply(Data, st.MeasureCommand)) {
        case ReplyClass::Status: {
            const StatusTexts status = ParseStatus(Data);
            lblTemp->setText(FromGbk(status.temperature));
            lblPower->setText(FromGbk(status.voltage));
            break;
        }
        case ReplyClass::Ignored:
            break;
        case ReplyClass::Failure:
            addMessageLine(FailureLine(dateTimeNow()));
            if (st.SoundOn) m_services.sounds.play(QStringLiteral("Error.wav"));
            break;
        case ReplyClass::Measurement:
            afterPause = st.ReplyTick - m_lastReadingTick >= m_frames->intervalMs();
            m_lastReadingTick = st.ReplyTick;
            ProcessReading(Data);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever the packet held or raised, continuous mode asks for the next reading.
    if (st.AutoOn) sendMeasureCommandGuarded();
    // The command is out; while the module measures, the screen shows this reading. Readings that
    // stream in share frames; one after a pause is shown at once.
    if (afterPause)
        m_frames->runNow();
    else
        m_frames->runIfDue();
    if (failure) std::rethrow_exception(failure);
}

void TfrmMain::ProcessReading(const QByteArray& packet)
{
    const QChar sep = m_decimalSeparator;
    const Reading reading = MakeReading(ParseDistance(packet, sep), st.UnitFactor, st.DistanceOffset, sep);
    m_readingLabels->setText(lblMeasure, reading.text);
    m_readingLabels->setText(lblShowMessage, reading.text);

    const double seconds = ReplySeconds(st.ReplyTick, st.SendTick);
    const QString timeText = ReplyTimeText(seconds, sep);
    m_readingLabels->setText(lblTime, timeText);

    // Wraps instead of overflowing after 2^31 readings.
    st.MeasureCount = static_cast<int>(static_cast<unsigned>(st.MeasureCount) + 1u);
    AppendToLastLine(LogEntry(st.LogFormat, reading.text, timeText, st.MeasureCount));

    switch (CheckWindow(reading.value, st.GuardOn, st.MaxDistance, st.MinDistance, st.AbnormalCount,
                        st.TriggerCount)) {
    case WindowResult::Alarm:
        addMessageLine(AlarmLine(dateTimeNow(), st.MeasureCount));
        if (st.SoundOn) m_services.sounds.play(QStringLiteral("Warn.wav"));
        break;
    case WindowResult::Inside:
        if (st.SoundOn) m_services.sounds.play(QStringLiteral("Normal.wav"));
        break;
    case WindowResult::Outside:
        break;
    }

    st.ElapsedTotal += seconds;

    const PlotPoint point = PointFor(st.PlotMode, st.MeasureCount, st.ElapsedTotal, reading.value, seconds);
    if (point.add) Chart1->addXY(point.x, point.y);
    if (point.moveWindow) moveBottomWindow(point.x);
}

void TfrmMain::AppendToLastLine(const QString& S)
{
    memoContent->appendToLastLine(S);
}

// The visible window ends at the newest point. A single reply longer than the window (or a reset
// total) would put the new minimum above the old maximum; the order of the two settings is chosen
// so that the axis never refuses either.
void TfrmMain::moveBottomWindow(double newest)
{
    const double minimum = newest - 200.0;
    if (minimum > Chart1->bottomMaximum()) {
        Chart1->setBottomMaximum(newest);
        Chart1->setBottomMinimum(minimum);
    } else {
        Chart1->setBottomMinimum(minimum);
        Chart1->setBottomMaximum(newest);
    }
}

// ---- measurement control ----

void TfrmMain::btnOneDataClick()
{
    st.AutoOn = false;
    btnAutoData->setImageIndex(5);
    btnAutoData->setText(QStringLiteral("自动测量"));
    st.SendTick = m_services.tick.nowMs();
    st.ReplyTick = 0;
    m_services.port.sendText(st.MeasureCommand);
    m_linkFailureShown = false;
}

void TfrmMain::btnAutoDataClick()
{
    if (st.AutoOn) {
        st.AutoOn = false;
        btnAutoData->setImageIndex(5);
        btnAutoData->setText(QStringLiteral("自动测量"));
        return;
    }
    st.AutoOn = true;
    btnAutoData->setImageIndex(8);
    btnAutoData->setText(QStringLiteral("中断测量"));
    st.SendTick = m_services.tick.nowMs();
    st.ReplyTick = 0;
    // A failed start leaves continuous mode running; the watchdog tries again quietly.
    sendGuarded(st.MeasureCommand);
}

void TfrmMain::btnOpenLaserClick()
{
    if (btnOpenLaser->tag == 1) {
        btnOpenLaser->tag = 0;
        btnOpenLaser->setImageIndex(2);
        m_services.port.sendText("C");
    } else {
        btnOpenLaser->tag = 1;
        btnOpenLaser->setImageIndex(4);
        m_services.port.sendText("O");
    }
}

void TfrmMain::BitBtn2Click()
{
    m_services.port.sendText("S");
}

void TfrmMain::rdoMeasureClick()
{
    switch (rdoMeasure->itemIndex()) {
    case 0: st.MeasureCommand = "D"; break;
    case 1: st.MeasureCommand = "F"; break;
    case 2: st.MeasureCommand = "M"; break;
    default: break;
    }
}

void TfrmMain::Timer_WatchStateTimer()
{
    StatusBar->setPanelText(1, dateTimeNow());
    if (!st.AutoOn) return;
    // A discovery owns the port while it waits; its status request restarts the cycle.
    if (m_discovering) return;

    st.ReplyTick = m_services.tick.nowMs();
    if (st.ReplyTick - st.SendTick <= kWatchdogMs) return;

    try {
        m_services.port.discardInput();
        m_services.port.discardOutput();
    } catch (const SerialError& e) {
        reportLinkFailure(e.fault());
        return;
    }
    sendMeasureCommandGuarded();
    st.ReplyTick = 0;
}

// Re-send of continuous mode and of the watchdog: the stamp follows the send, and a failing port
// is reported once while the watchdog keeps trying.
void TfrmMain::sendMeasureCommandGuarded()
{
    if (sendGuarded(st.MeasureCommand)) st.SendTick = m_services.tick.nowMs();
}

bool TfrmMain::sendGuarded(const QByteArray& bytes)
{
    try {
        m_services.port.sendText(bytes);
    } catch (const SerialError& e) {
        reportLinkFailure(e.fault());
        return false;
    }
    m_linkFailureShown = false;
    return true;
}

// One box per outage, not one per tick: the timer goes on ticking while the box is open.
void TfrmMain::reportLinkFailure(SerialFault fault)
{
    if (m_linkFailureShown || m_closing) return;
    m_linkFailureShown = true;
    QString text =
        QStringLiteral("与测距模块的通信中断：") + LinkFailureReason(fault, m_services.port.comNumber());
    if (st.AutoOn) text += QStringLiteral("\n模块恢复后将自动继续测量。");
    // Shown from the event loop, never from inside the serial layer's own notification.
    QTimer::singleShot(0, this, [this, text] { m_services.dialogs.error(this, text); });
}

// The link's message is in the serial component's English; the box words the loss itself.
void TfrmMain::linkLost(const QString&)
{
    reportLinkFailure(SerialFault::Lost);
}

// ---- discovery ----

void TfrmMain::FindModule(const QString& StoredPort)
{
    if (m_discovering) return;
    m_discovering = true;
    const auto done = qScopeGuard([this] { m_discovering = false; });

    m_services.port.setOpen(false);
    m_services.port.setLineSettings(8, 'N', 1);
    if (TryComPort(StoredPort)) return;
    for (int n = 1; n <= 255; ++n) {
        if (m_closing) return;
        const QString name = QStringLiteral("Com") + QString::number(n);
        if (name == StoredPort) continue;
        if (TryComPort(name)) return;
    }
    if (m_closing) return;
    StatusBar->setPanelText(2, QStringLiteral("没有发现测距模块"));
}

bool TfrmMain::probeAttempt()
{
    m_services.port.discardInput();
    m_services.port.sendText("C");
    return m_services.port.waitForText("OK!", kReplyWaitTicks);
}

bool TfrmMain::TryComPort(const QString& PortName)
{
    if (m_closing) return false;
    ProfileFile ini(m_services.settingsPath);
    if (!m_services.probe.isPresent(PortName)) return false;

    StatusBar->setPanelText(2, PortName + QStringLiteral("端口存在并可用"));
    m_services.port.setComNumber(StrToInt(PortName.mid(3)));
    m_services.port.setBaud(ini.readInteger(kParameter, QStringLiteral("Baud"), 19200));

    bool found = probeAttempt();
    if (!found && !m_closing) {
        m_services.port.setOpen(false);
        m_services.port.setBaud(m_services.port.baud() == 9600 ? 19200 : 9600);
        found = probeAttempt();
    }
    // A wait cut short by the closing window is no answer; the close sequence has the port.
    if (m_closing) return false;

    if (!found) {
        StatusBar->setPanelText(2, PortName + QStringLiteral("端口没有发现测距模块"));
        m_services.port.setOpen(false);
        return false;
    }
    StatusBar->setPanelText(2, QStringLiteral("模块已就绪(%1)").arg(m_services.port.baud()));
    btnState->setEnabled(true);
    btnOpenLaser->setEnabled(true);
    btnOneData->setEnabled(true);
    btnAutoData->setEnabled(true);
    ini.writeString(kParameter, QStringLiteral("ComNum"), PortName);
    ini.writeInteger(kParameter, QStringLiteral("Baud"), m_services.port.baud());
    m_services.port.sendText("S");
    return true;
}

void TfrmMain::BitBtn1Click()
{
    // A click inside a discovery's reply wait would start a second discovery within the first.
    if (m_discovering) return;
    const QString stored =
        ProfileFile(m_services.settingsPath).readString(kParameter, QStringLiteral("ComNum"), QStringLiteral("0"));
    FindModule(stored);
}
