#include "wireless/wlconfig.h"

#include "common/conversions.h"
#include "common/errorguard.h"
#include "common/profilefile.h"
#include "common/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

// A neutral, lasting page about serial links, the subject of this tool.
const char* const kWebLinkAddress = "https://en.wikipedia.org/wiki/Serial_communication";

namespace {

const QString kSection = QStringLiteral("System");
const QString kFindCaption = QStringLiteral("查找模块");
const QString kReadyCaption = QStringLiteral("准备就绪");
const QString kInstruction =
    QStringLiteral("设置时开关拨到ON位置，此时指示灯长亮，设置完成开关务必拨回OFF。");
const QString kNoModule = QStringLiteral("没有发现无线模块，请插入模块并且打开设置开关！");
const QString kSetupDone = QStringLiteral("无线模块设置成功！");
const QString kSetupFailed = QStringLiteral("无线模块设置失败！");
const QByteArray kStartText(1, char(kFrameStart));
constexpr int kReplyTicks = 10;
constexpr int kBytePauseMs = 10;

// Clears the flag on every way out of a pass, exceptions included.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
};

// The application's face: a sans-serif one that has the Chinese glyphs.
QFont PixelFont(int pixels)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

// Blanks and control characters alone count as an empty number.
bool IsBlankText(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 32) return false;
    return true;
}

QPixmap Picture(const QString& resource, QSize size)
{
    QImageReader reader(resource);
    reader.setScaledSize(size);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

TfrmWLConfig::TfrmWLConfig(WirelessServices services, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_services(std::move(services))
{
    setObjectName(QStringLiteral("frmWLConfig"));
    createControls();
    connectHandlers();
}

TfrmWLConfig::~TfrmWLConfig()
{
    m_services.port.setPacketHandler({});
    m_services.port.setLinkLostHandler({});
}

void TfrmWLConfig::createControls()
{
    setWindowTitle(QStringLiteral("无线模块设置工具"));
    setWindowIcon(QIcon(QStringLiteral(":/pindrel/icon.svg")));
    setFont(PixelFont(11));
    setFixedSize(487, 165);
    move(347, 202);

    const QFont controlFont = PixelFont(12);

    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, 487, 73);
    Image1->setScaledContents(true);
    Image1->setPixmap(Picture(QStringLiteral(":/pindrel/banner.svg"), Image1->size()));

    imgExit = new ClickableLabel(this);
    imgExit->setGeometry(410, 1, 72, 71);
    imgExit->setCursor(Qt::PointingHandCursor);

    Image2 = new ClickableLabel(this);
    Image2->setGeometry(0, 1, 201, 73);
    Image2->setCursor(Qt::PointingHandCursor);

    btnPort = new QPushButton(kFindCaption, this);
    btnPort->setGeometry(219, 21, 81, 33);
    btnPort->setFont(controlFont);

    btnSetup = new QPushButton(QStringLiteral("设置模块"), this);
    btnSetup->setGeometry(315, 20, 81, 33);
    btnSetup->setFont(controlFont);
    btnSetup->setEnabled(false);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 73, 487, 59);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Label1 = new QLabel(QStringLiteral("波特率："), Panel1);
    Label1->setFont(controlFont);
    Label1->move(7, 10);
    Label1->adjustSize();

    cmbBaud = new QComboBox(Panel1);
    cmbBaud->setFont(controlFont);
    cmbBaud->setEditable(true);
    // Typed text never becomes a new rate; Enter on a listed rate selects it.
    cmbBaud->setInsertPolicy(QComboBox::NoInsert);
    for (int rate : kModuleBaudRates) cmbBaud->addItem(QString::number(rate));
    cmbBaud->setCurrentIndex(4);
    cmbBaud->setGeometry(73, 7, 112, 21);

    Label2 = new QLabel(QStringLiteral("组网编号："), Panel1);
    Label2->setFont(controlFont);
    Label2->move(252, 10);
    Label2->adjustSize();

    txtNetID = new KeyFilterEdit(Panel1);
    txtNetID->setFont(controlFont);
    txtNetID->setGeometry(331, 6, 113, 21);

    Panel2 = new QFrame(this);
    Panel2->setGeometry(0, 132, 487, 33);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);

    lblState = new QLabel(kInstruction, Panel2);
    lblState->setFont(controlFont);
    lblState->setGeometry(7, 10, 384, lblState->sizeHint().height());

    setTabOrder(btnPort, btnSetup);
    setTabOrder(btnSetup, cmbBaud);
    setTabOrder(cmbBaud, txtNetID);
}

template <class F>
void TfrmWLConfig::guarded(F&& f)
{
    RunGuarded(m_services.dialogs, this, std::forward<F>(f));
}

void TfrmWLConfig::connectHandlers()
{
    connect(imgExit, &ClickableLabel::clicked, this, [this] { guarded([this] { imgExitClick(); }); });
    connect(Image2, &ClickableLabel::clicked, this, [this] { guarded([this] { Image2Click(); }); });
    connect(btnPort, &QPushButton::clicked, this, [this] { guarded([this] { btnPortClick(); }); });
    connect(btnSetup, &QPushButton::clicked, this, [this] { guarded([this] { btnSetupClick(); }); });
    connect(txtNetID, &QLineEdit::textChanged, this, [this] { guarded([this] { txtNetIDChange(); }); });
    txtNetID->setKeyFilter([this](char& key) { guarded([this, &key] { txtNetIDKeyPress(key); }); });
    m_services.port.setPacketHandler(
        [this](const QByteArray& packet) { guarded([this, &packet] { ApdDataPacket1Packet(packet); }); });
    m_services.port.setLinkLostHandler([this](const QString&) { ComportLinkLost(); });
}

void TfrmWLConfig::ComportLinkLost()
{
    // Only the user's actions and the module's replies change what the dialog shows: the loss shows
    // when the next setting fails. The notice comes queued, so it may come after the pass it
    // happened in, which reports its own outcome, or after a discovery that has opened another
    // port since.
    if (m_busy || m_services.port.isOpen()) return;
    m_portLost = true;
}

void TfrmWLConfig::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    m_services.port.abortWaits();
    event->accept();
}

// ---- dialog ----

void TfrmWLConfig::imgExitClick()
{
    close();
    QCoreApplication::quit();
}

void TfrmWLConfig::Image2Click()
{
    m_services.desktop.openUrl(QString::fromLatin1(kWebLinkAddress));
}

void TfrmWLConfig::txtNetIDKeyPress(char& Key)
{
    const bool passes = Key == 8 || Key == 13 || Key == 127 || (Key >= '0' && Key <= '9');
    if (passes) return;
    Key = 0;
    m_services.dialogs.warning(this, QStringLiteral("请输入正确的数字！"));
}

void TfrmWLConfig::txtNetIDChange()
{
    // Runs the check again, nested, for "0"; the field is never left empty.
    if (txtNetID->text().isEmpty()) txtNetID->setText(QStringLiteral("0"));
    if (StrToInt(txtNetID->text()) > 65000)
        m_services.dialogs.warning(this, QStringLiteral("组网编号不能超过65000！"));
}

// ---- frames ----

void TfrmWLConfig::SendFrame(const Frame& frame)
{
    // The module needs the pause after every byte, the last one included.
    for (quint8 byte : frame) {
        // A port lost part-way is not opened again for the rest: the frame has failed.
        if (!m_services.port.isOpen()) throw SerialError("The serial port was lost while sending.");
        m_services.port.sendByte(byte);
        m_services.sleep(kBytePauseMs);
    }
}

void TfrmWLConfig::SendQueryFrame()
{
    SendFrame(QueryFrame());
}

void TfrmWLConfig::ApdDataPacket1Packet(const QByteArray& Data)
{
    const std::optional<ReplyValues> values = DecodeReplyPacket(Data);
    if (!values) return;
    txtNetID->setText(QString::number(values->netId));
    cmbBaud->setCurrentIndex(values->baudIndex < cmbBaud->count() ? values->baudIndex : -1);
}

// ---- discovery ----

void TfrmWLConfig::btnPortClick()
{
    FindModule();
}

void TfrmWLConfig::FindModule()
{
    if (m_busy) return;
    BusyScope busy(m_busy);

    ProfileFile ini(m_services.settingsPath);
    const QString stored = ini.readString(kSection, QStringLiteral("Port"), QString());

    ISerialPort& port = m_services.port;
    m_portLost = false;
    port.setOpen(false);
    port.setBaud(9600);
    port.setLineSettings(8, 'N', 1);

    if (TryComPort(stored)) return;
    for (int n = 1; n <= 255 && !m_closing; ++n) {
        const QString name = QStringLiteral("Com") + QString::number(n);
        if (name == stored) continue;
        if (TryComPort(name)) {
            ini.writeString(kSection, QStringLiteral("Port"), name);
            return;
        }
    }
    if (m_closing) return;
    btnPort->setText(kFindCaption);
    lblState->setText(kNoModule);
}

bool TfrmWLConfig::TryComPort(const QString& PortName)
{
    if (!m_services.probe.isPresent(PortName)) return false;
    ISerialPort& port = m_services.port;
    try {
        const int number = StrToInt(PortName.mid(3));
        port.setComNumber(number);
        port.discardInput();
        port.setOpen(true);
        lblState->setText(QStringLiteral("寻找串口 ") + PortName + QStringLiteral(" 上的无线模块......"));
        SendQueryFrame();
        if (port.waitForText(kStartText, kReplyTicks)) {
            btnPort->setText(kReadyCaption);
            btnSetup->setEnabled(true);
            lblState->setText(QStringLiteral("串口 ") + PortName + QStringLiteral(" 上检测到无线模块，开始设置吧！"));
            return true;
        }
        btnPort->setText(kFindCaption);
        btnSetup->setEnabled(false);
        port.setOpen(false);
        return false;
    } catch (const std::exception&) {
        try {
            port.setOpen(false);
        } catch (const std::exception&) {
        }
        return false;
    }
}

// ---- setting ----

void TfrmWLConfig::btnSetupClick()
{
    if (m_busy) return;
    BusyScope busy(m_busy);
    ISerialPort& port = m_services.port;
    bool sending = false;
    try {
        ProfileFile ini(m_services.settingsPath);
        const QString text = txtNetID->text();
        const int netId = IsBlankText(text) ? 0 : StrToInt(text);
        int power = ini.readInteger(kSection, QStringLiteral("Power"), 0);
        if (power > 14) power = 0;
        int channel = ini.readInteger(kSection, QStringLiteral("Freq"), 0);
        if (channel > 127) channel = netId % 127;
        const Frame frame = BuildSettingsFrame(netId, power, cmbBaud->currentIndex(), channel);

        if (!port.isOpen()) {
            // A port the dialog closed sends nothing and says nothing; one that went away with its
            // adapter still counts as open, and fails as a send to it fails.
            if (m_portLost) lblState->setText(kSetupFailed);
            return;
        }
        sending = true;
        SendFrame(frame);
        lblState->setText(port.waitForText(kStartText, kReplyTicks) ? kSetupDone : kSetupFailed);
    } catch (const std::exception&) {
        lblState->setText(kSetupFailed);
    }
    // A setting never closes the port: closed now, it went away during the pass, which has said so.
    if (sending && !port.isOpen()) m_portLost = true;
}
