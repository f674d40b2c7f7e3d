#pragma once
// The configuration tool's dialog. The handlers carry the names of the controls and events they
// serve; frames and their checks are plain functions (frames.h).
#include "common/serialport.h"
#include "common/services.h"
#include "wireless/frames.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class ClickableLabel;
class KeyFilterEdit;

// Everything outside the dialog that it talks to; main.cpp hands in the real ones, tests fakes.
struct WirelessServices {
    ISerialPort& port;                // Comport, with a 17-byte packet framer behind it
    IPortProbe& probe;
    IDialogs& dialogs;
    IDesktop& desktop;
    QString settingsPath;             // "System.ini" in the program's directory
    std::function<void(int ms)> sleep;  // the pause after each frame byte; blocks the window
};

extern const char* const kWebLinkAddress;

class TfrmWLConfig : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWLConfig(WirelessServices services, QWidget* parent = nullptr);
    ~TfrmWLConfig() override;

    // ---- controls (created by the constructor, in this order) ----
    QLabel* Image1 = nullptr;           // the banner
    ClickableLabel* imgExit = nullptr;  // exit area over the banner's right end
    ClickableLabel* Image2 = nullptr;   // web-link area over the banner's left part
    QPushButton* btnPort = nullptr;     // "查找模块"
    QPushButton* btnSetup = nullptr;    // "设置模块"
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cmbBaud = nullptr;
    QLabel* Label2 = nullptr;
    KeyFilterEdit* txtNetID = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* lblState = nullptr;

    // ---- handlers ----
    void imgExitClick();
    void txtNetIDKeyPress(char& Key);
    void txtNetIDChange();
    void btnPortClick();
    void ApdDataPacket1Packet(const QByteArray& Data);
    void btnSetupClick();
    void Image2Click();

    // ---- discovery and frames ----
    void FindModule();
    bool TryComPort(const QString& PortName);
    void SendQueryFrame();

    // True from the first frame byte of a discovery or a setting to the end of its reply wait.
    bool isBusy() const { return m_busy; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void SendFrame(const Frame& frame);
    void ComportLinkLost();
    template <class F>
    void guarded(F&& f);

    WirelessServices m_services;
    // A reply wait runs the message loop, and neither discovery nor setting may start inside another.
    bool m_busy = false;
    // The window closed during a wait: the discovery stops and stores nothing.
    bool m_closing = false;
    // The port went away with its adapter after a discovery had opened it; the next discovery clears it.
    bool m_portLost = false;
};
