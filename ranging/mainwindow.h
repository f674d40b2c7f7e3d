#pragma once
// The ranging console's main window. The handlers carry the names of the controls and events they
// serve; the logic they call lives in plain functions (protocol.h, reading.h).
#include "common/serialport.h"
#include "common/services.h"
#include "ranging/consolestate.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QString>

#include <limits>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollBar;
class QTimer;
class QToolBar;
class QWidget;
class ClickableLabel;
class FramePacer;
class ImageToolButton;
class KeyFilterEdit;
class LogView;
class PacedLabels;
class PanelStatusBar;
class RadioGroup;
class StepChart;

// Everything outside the window that it talks to; main.cpp hands in the real ones, tests fakes.
struct ConsoleServices {
    ISerialPort& port;      // ComPort1, with a CR LF line framer behind it
    IPortProbe& probe;
    ITickSource& tick;
    IClock& clock;
    ISoundPlayer& sounds;
    IDialogs& dialogs;
    QString settingsPath;   // the program's path with ".INI"
};

// The fixed caption the show sequence sets.
extern const char* const kConsoleCaption;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(const ConsoleServices& services, QWidget* parent = nullptr);
    ~TfrmMain() override;

    ConsoleState st;  // shared by the handlers

    // ---- controls (created by the constructor) ----
    QToolBar* ToolBar1 = nullptr;
    QList<QIcon> ImageList1;
    ImageToolButton* ToolButton1 = nullptr;   // "查找模块"
    ImageToolButton* btnState = nullptr;      // "刷新状态"
    ImageToolButton* btnOpenLaser = nullptr;  // "打开激光", tag = laser state
    ImageToolButton* btnOneData = nullptr;    // "单次测量"
    ImageToolButton* btnAutoData = nullptr;   // "自动测量" / "中断测量"
    ImageToolButton* ToolButton3 = nullptr;   // "清空数据"
    ImageToolButton* ToolButton7 = nullptr;   // "保存数据"
    QWidget* Panel4 = nullptr;
    ClickableLabel* Image5 = nullptr;
    ClickableLabel* lblMeasure = nullptr;
    QLabel* Image6 = nullptr;
    QLabel* lblTime = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblPower = nullptr;
    QLabel* Image4 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* lblTemp = nullptr;
    QLabel* Image3 = nullptr;

    QWidget* Panel1 = nullptr;
    QComboBox* cmbLength = nullptr;
    QComboBox* cmbDataFormat = nullptr;
    RadioGroup* rdoDataType = nullptr;
    QScrollBar* MaxY = nullptr;
    QCheckBox* chkSound = nullptr;
    QCheckBox* chkChart = nullptr;
    RadioGroup* rdoMeasure = nullptr;
    QWidget* Panel2 = nullptr;
    QCheckBox* chkGuard = nullptr;
    KeyFilterEdit* txtMaxRange = nullptr;
    KeyFilterEdit* txtMinRange = nullptr;
    KeyFilterEdit* txtTriggerCounter = nullptr;
    QLabel* lblResult = nullptr;

    QLabel* lblShowMessage = nullptr;
    LogView* memoContent = nullptr;
    QPlainTextEdit* memoMessage = nullptr;
    StepChart* Chart1 = nullptr;
    PanelStatusBar* StatusBar = nullptr;
    QLabel* imgLogo = nullptr;
    QTimer* Timer_WatchState = nullptr;

    // ---- replies and readings ----
    void ApdDataPacket1StringPacket(const QByteArray& Data);
    void ProcessReading(const QByteArray& packet);
    void AppendToLastLine(const QString& S);

    // ---- measurement control ----
    void btnOneDataClick();
    void btnAutoDataClick();
    void btnOpenLaserClick();
    void BitBtn2Click();
    void rdoMeasureClick();
    void Timer_WatchStateTimer();

    // ---- discovery ----
    void FindModule(const QString& StoredPort);
    bool TryComPort(const QString& PortName);
    void BitBtn1Click();

    // ---- start-up and close ----
    // The show sequence; shows the window when it ends (main.cpp calls it instead of show()).
    void FormShow();
    // The close sequence; true when the window may close.
    bool FormClose();

    // ---- settings ----
    void ApplySettings();
    void cmbLengthChange();
    void chkGuardClick();
    void txtMaxRangeChange();
    void txtMinRangeChange();
    void txtTriggerCounterChange();
    void txtMaxRangeKeyPress(char& Key);
    void txtTriggerCounterKeyPress(char& Key);

    // ---- log, chart and display ----
    void rdoDataTypeClick();
    void ToolButton3Click();
    void ToolButton6Click();
    void StatusBarDrawPanel(int panel, const QRect& rect);
    void Image5Click();
    void StatusBarClick();

    const ConsoleServices& services() const { return m_services; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    QString dateTimeNow();
    void addMessageLine(const QString& line);
    void sendMeasureCommandGuarded();

    ConsoleServices m_services;
    FramePacer* m_frames = nullptr;  // the readings' labels, log and chart are shown in its frames
    PacedLabels* m_readingLabels = nullptr;  // lblMeasure, lblShowMessage and lblTime take their texts here
    qint64 m_lastReadingTick = std::numeric_limits<qint64>::min() / 2;
    QChar m_decimalSeparator;
    QString m_lastSaveName;       // proposed again by the next save
    bool m_discovering = false;   // a discovery is waiting; a second one is refused
    bool m_closing = false;       // the window is closing: waits end as not found
    bool m_linkFailureShown = false;  // a lasting serial failure is reported once

    // ---- module link: additions ----
public:
    // The serial layer lost the device while the port was open (unplugged); called once per loss.
    void linkLost(const QString& message);

private:
    bool probeAttempt();
    bool sendGuarded(const QByteArray& bytes);
    void reportLinkFailure(SerialFault fault);
    void moveBottomWindow(double newest);
};
