#include "ranging/mainwindow.h"

#include "common/conversions.h"
#include "common/errorguard.h"
#include "common/platform.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/framepacer.h"
#include "ranging/logview.h"
#include "ranging/pacedlabels.h"
#include "ranging/reading.h"
#include "ranging/stepchart.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

const char* const kConsoleCaption = "virerorozu V2.1 激光测距模块";

namespace {
constexpr int kFrameMs = 50;      // readings' labels
constexpr int kViewFrameMs = 100;  // the log and the chart

const QColor kValueOrange(234, 154, 66);

QFont PixelFont(int pixels, bool bold, const QString& family = QString())
{
    QFont font = QApplication::font();
    if (!family.isEmpty()) font.setFamily(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The settings panel is written in a regular-script face; Linux desktops carry it under other names.
QString RegularScriptFamily()
{
    const QString kai = FirstInstalledFamily({"楷体", "KaiTi", "AR PL UKai CN", "AR PL UKai TW", "AR PL UKai HK"});
    return kai.isEmpty() ? ChineseSansFamily() : kai;
}

// Calls back whenever the watched widget changes its size.
class ResizeFollower : public QObject {
public:
    ResizeFollower(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

QLabel* Picture(const QString& resource, QSize size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size);
    label->setPixmap(QIcon(resource).pixmap(size));
    label->setScaledContents(true);
    return label;
}

// The width the widest of the texts takes, every digit drawn as the font's widest, the ink of the
// last character included.
int WidestTextWidth(const QFontMetrics& metrics, const QStringList& texts)
{
    QChar widestDigit = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QChar(digit);
    int widest = 0;
    for (QString text : texts) {
        for (QChar& c : text)
            if (c.isDigit()) c = widestDigit;
        widest = std::max({widest, metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1});
    }
    return widest;
}

// The longest reading of each unit: the module's farthest distance.
QStringList WidestReadings(QChar separator)
{
    QStringList texts;
    for (double factor : {1.0, kFeetPerMetre, kMillimetresPerMetre})
        texts << MakeReading(kModuleFarthestMetres, factor, 0.0, separator).text;
    return texts;
}

// The longest reply times: stamps of the 32-bit millisecond tick lie at most 2^32 - 1 apart either way.
QStringList WidestReplyTimes(QChar separator)
{
    constexpr qint64 kTickSpan = 0xFFFFFFFFLL;
    return {ReplyTimeText(ReplySeconds(kTickSpan, 0), separator), ReplyTimeText(ReplySeconds(0, kTickSpan), separator)};
}

QWidget* Separator(int width, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedSize(width, 54);
    return line;
}

}  // namespace

TfrmMain::TfrmMain(const ConsoleServices& services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_decimalSeparator(LocaleDecimalSeparator())
{
    createControls();
    // One frame shows whatever the readings changed. While readings stream in, about 20 frames a
    // second show the labels and 10 the log and the chart: drawing each of the module's readings
    // as it comes would cost several times the handling of the reading itself.
    m_frames = new FramePacer(this, kFrameMs);
    m_readingLabels = new PacedLabels(m_frames, this);
    memoContent->setFramePacer(m_frames, kViewFrameMs);
    Chart1->setFramePacer(m_frames, kViewFrameMs);
    connectHandlers();
}

TfrmMain::~TfrmMain()
{
    m_services.port.setPacketHandler({});
    m_services.port.setLinkLostHandler({});
    // The controls die after this body; none of their signals may reach a handler any more.
    for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
    if (StatusBar) StatusBar->onDrawPanel = nullptr;
}

void TfrmMain::createControls()
{
    setWindowTitle(QStringLiteral("激光测距模块"));
    setWindowIcon(QIcon(QStringLiteral(":/zelvor/icon.svg")));
    const QString sans = ChineseSansFamily();
    if (!sans.isEmpty()) {
        QFont base = font();
        base.setFamily(sans);
        setFont(base);
    }
    resize(1276, 719);

    // The console's background is the light button-highlight colour, panels and labels included.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Light));
    setPalette(pal);
    setAutoFillBackground(true);

    for (int i = 0; i <= 8; ++i) ImageList1 << QIcon(QStringLiteral(":/zelvor/tool%1.svg").arg(i));

    // Readings are plain Latin text: drawn without shaping they look the same and cost less with
    // every reading.
    QFont valueFont = PixelFont(21, true, sans);
    valueFont.setStyleStrategy(QFont::PreferNoShaping);
    QPalette valuePalette = pal;
    valuePalette.setColor(QPalette::WindowText, kValueOrange);
    // The value labels show their texts as given: a module's reply is never markup.
    auto valueLabel = [&](QLabel* label) {
        label->setText(QStringLiteral("      "));
        label->setTextFormat(Qt::PlainText);
        label->setFont(valueFont);
        label->setPalette(valuePalette);
        // Opaque and of fixed height: a new reading repaints the label alone and relays out nothing.
        label->setBackgroundRole(QPalette::Light);
        label->setAutoFillBackground(true);
        label->setFixedHeight(32);
        return label;
    };

    // ---- tool bar ----
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setFixedHeight(65);
    ToolBar1->setContentsMargins(2, 2, 2, 2);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    const QFont captionFont = PixelFont(15, true, sans);
    auto toolButton = [&](const QString& caption, int image, bool enabled) {
        auto* button = new ImageToolButton(&ImageList1, ToolBar1);
        button->setText(caption);
        button->setImageIndex(image);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setFixedSize(75, 54);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);  // tool buttons never take the keyboard focus
        button->setFont(captionFont);
        button->setEnabled(enabled);
        ToolBar1->addWidget(button);
        return button;
    };
    ToolButton1 = toolButton(QStringLiteral("查找模块"), 0, true);
    btnState = toolButton(QStringLiteral("刷新状态"), 1, false);
    btnOpenLaser = toolButton(QStringLiteral("打开激光"), 2, false);
    btnOneData = toolButton(QStringLiteral("单次测量"), 3, false);
    btnAutoData = toolButton(QStringLiteral("自动测量"), 5, false);
    ToolButton3 = toolButton(QStringLiteral("清空数据"), 7, true);
    ToolButton7 = toolButton(QStringLiteral("保存数据"), 6, true);
    btnOpenLaser->tag = 0;
    ToolBar1->addWidget(Separator(13, ToolBar1));

    // The reading and the reply time each take the width of their longest text, so that every
    // distance the module measures shows whole in every unit, and so does every reply time. The
    // panel keeps its designed width unless the value font needs more.
    Panel4 = new QWidget(ToolBar1);
    {
        auto* row = new QHBoxLayout(Panel4);
        row->setContentsMargins(6, 0, 6, 0);
        row->setSpacing(6);
        Image5 = new ClickableLabel(Panel4);
        Image5->setFixedSize(32, 32);
        Image5->setPixmap(QIcon(QStringLiteral(":/zelvor/rule.svg")).pixmap(32, 32));
        Image5->setScaledContents(true);
        Image5->setCursor(Qt::PointingHandCursor);
        lblMeasure = new ClickableLabel(Panel4);
        valueLabel(lblMeasure);
        lblMeasure->setCursor(Qt::PointingHandCursor);
        const QFontMetrics valueMetrics(valueFont);
        lblMeasure->setFixedWidth(WidestTextWidth(valueMetrics, WidestReadings(m_decimalSeparator)));
        Image6 = Picture(QStringLiteral(":/zelvor/stopwatch.svg"), QSize(32, 32), Panel4);
        lblTime = valueLabel(new QLabel(Panel4));
        lblTime->setFixedWidth(WidestTextWidth(valueMetrics, WidestReplyTimes(m_decimalSeparator)));
        row->addWidget(Image5);
        row->addWidget(lblMeasure);
        row->addWidget(Image6);
        row->addWidget(lblTime);
        row->addStretch(1);
        Panel4->setFixedSize(std::max(351, row->minimumSize().width()), 54);
    }
    ToolBar1->addWidget(Panel4);
    ToolBar1->addWidget(Separator(8, ToolBar1));

    Panel3 = new QWidget(ToolBar1);
    Panel3->setFixedSize(224, 54);
    {
        auto* row = new QHBoxLayout(Panel3);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(2);
        Image1 = Picture(QStringLiteral(":/zelvor/battery.svg"), QSize(32, 32), Panel3);
        lblPower = valueLabel(new QLabel(Panel3));
        lblPower->setFixedWidth(52);
        lblPower->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Image4 = Picture(QStringLiteral(":/zelvor/volt.svg"), QSize(21, 21), Panel3);
        Image2 = Picture(QStringLiteral(":/zelvor/thermometer.svg"), QSize(32, 32), Panel3);
        lblTemp = valueLabel(new QLabel(Panel3));
        lblTemp->setFixedWidth(56);
        lblTemp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Image3 = Picture(QStringLiteral(":/zelvor/celsius.svg"), QSize(16, 21), Panel3);
        row->addWidget(Image1);
        row->addWidget(lblPower);
        row->addWidget(Image4);
        row->addStretch(1);
        row->addWidget(Image2);
        row->addWidget(lblTemp);
        row->addWidget(Image3);
    }
    ToolBar1->addWidget(Panel3);

    // ---- client area: settings panel, body, chart, status bar ----
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // The window may be smaller than its content (the stored size is used as read): then the
    // content is cut off at the edges rather than the window being forced larger.
    client->setMinimumSize(1, 1);
    // Panel1 keeps its height at every window size; the body and the chart below it give way. A
    // layout would squeeze the panel too once the window is lower than the designed content.
    auto* lower = new QWidget(client);
    auto* column = new QVBoxLayout(lower);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetNoConstraint);

    Panel1 = new QFrame(client);
    static_cast<QFrame*>(Panel1)->setFrameShape(QFrame::StyledPanel);
    Panel1->setFixedHeight(93);
    Panel1->setFont(PixelFont(15, true, RegularScriptFamily()));
    {
        auto label = [](const QString& text, QWidget* parent) {
            auto* l = new QLabel(text, parent);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return l;
        };
        auto combo = [](const QStringList& items, const QString& text, int width, QWidget* parent) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setCompleter(nullptr);  // the typed text is the value, never a completion of it
            box->addItems(items);
            box->setCurrentText(text);
            box->setFixedWidth(width);
            return box;
        };
        auto check = [](const QString& caption, QWidget* parent) {
            auto* box = new QCheckBox(caption, parent);
            box->setLayoutDirection(Qt::RightToLeft);  // caption at the left of the box
            return box;
        };
        auto edit = [](const QString& text, QWidget* parent) {
            auto* e = new KeyFilterEdit(parent);
            e->setText(text);
            e->setFixedWidth(72);
            return e;
        };

        // The controls keep their natural size and place; a narrow window cuts them off at the
        // right instead of squeezing them over each other.
        auto* controls = new QWidget(Panel1);
        auto* row = new QHBoxLayout(controls);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(12);

        auto* grid = new QGridLayout();
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(8);
        grid->addWidget(label(QStringLiteral("单位："), controls), 0, 0);
        cmbLength = combo({QStringLiteral("米"), QStringLiteral("英尺"), QStringLiteral("毫米")},
                          QStringLiteral("米"), 86, controls);
        grid->addWidget(cmbLength, 0, 1);
        grid->addWidget(label(QStringLiteral("数据格式："), controls), 0, 2);
        cmbDataFormat = combo({QStringLiteral("DD.DDD"), QStringLiteral("DD.DDD(TT.TTT)"),
                               QStringLiteral("DD.DDD(NNNN)"), QString()},
                              QStringLiteral("DD.DDD"), 170, controls);
        grid->addWidget(cmbDataFormat, 0, 3, 1, 2);
        rdoDataType = new RadioGroup({QStringLiteral("X:次数 Y:距离  "), QStringLiteral("X:时间 Y:距离  "),
                                      QStringLiteral("X:次数 Y:时间  ")},
                                     3, controls);
        rdoDataType->setFixedWidth(390);
        grid->addWidget(rdoDataType, 0, 5);

        grid->addWidget(label(QStringLiteral("Y轴最大值："), controls), 1, 0);
        MaxY = new QScrollBar(Qt::Horizontal, controls);
        MaxY->setRange(1, 100);
        MaxY->setSingleStep(1);
        MaxY->setPageStep(1);
        MaxY->setValue(45);
        MaxY->setFixedWidth(86);
        grid->addWidget(MaxY, 1, 1);
        chkSound = check(QStringLiteral("打开音效："), controls);
        grid->addWidget(chkSound, 1, 2, 1, 2);
        chkChart = check(QStringLiteral("显示图表:"), controls);
        grid->addWidget(chkChart, 1, 4);
        rdoMeasure = new RadioGroup({QStringLiteral("正常测量"), QStringLiteral("高速测量"), QStringLiteral("高精度")},
                                    3, controls);
        rdoMeasure->setItemIndex(0);
        rdoMeasure->setFixedWidth(390);
        grid->addWidget(rdoMeasure, 1, 5);
        row->addLayout(grid);

        auto* group = new QFrame(controls);
        Panel2 = group;
        group->setFrameShape(QFrame::Box);
        group->setFrameShadow(QFrame::Sunken);
        auto* monitor = new QGridLayout(group);
        monitor->setContentsMargins(8, 4, 8, 4);
        monitor->setHorizontalSpacing(6);
        monitor->setVerticalSpacing(8);
        chkGuard = check(QStringLiteral("是否监控："), group);
        monitor->addWidget(chkGuard, 0, 0, 1, 2, Qt::AlignLeft);
        monitor->addWidget(label(QStringLiteral("最远距离："), group), 0, 2);
        txtMaxRange = edit(QStringLiteral("100"), group);
        monitor->addWidget(txtMaxRange, 0, 3);
        monitor->addWidget(label(QStringLiteral("最少连续异常次数："), group), 1, 0);
        txtTriggerCounter = edit(QStringLiteral("200"), group);
        monitor->addWidget(txtTriggerCounter, 1, 1);
        monitor->addWidget(label(QStringLiteral("最近距离："), group), 1, 2);
        txtMinRange = edit(QStringLiteral("0"), group);
        monitor->addWidget(txtMinRange, 1, 3);
        row->addWidget(group);
        controls->setGeometry(QRect(QPoint(2, 2), QSize(controls->sizeHint().width(), 89)));

        lblResult = new QLabel(Panel1);
        lblResult->setFont(PixelFont(48, false));
        lblResult->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblResult->lower();  // it carries no text; never in the way of the controls
        new ResizeFollower(Panel1, [this] {
            lblResult->setGeometry(Panel1->width() - 2 - 227, 2, 227, Panel1->height() - 4);
        });
    }

    auto* body = new QWidget(lower);
    {
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        lblShowMessage = new QLabel(body);
        lblShowMessage->setTextFormat(Qt::PlainText);
        QFont large = PixelFont(96, true, QStringLiteral("Cambria"));
        large.setStyleStrategy(QFont::PreferNoShaping);
        lblShowMessage->setFont(large);
        lblShowMessage->setPalette(valuePalette);
        lblShowMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lblShowMessage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        lblShowMessage->hide();
        memoContent = new LogView(body);
        memoContent->setMinimumSize(0, 0);
        memoMessage = new QPlainTextEdit(body);
        memoMessage->setFrameShape(QFrame::NoFrame);
        memoMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memoMessage->setFont(PixelFont(11, true, sans));
        memoMessage->setFixedWidth(184);
        memoMessage->setMinimumHeight(0);
        row->addWidget(lblShowMessage);
        row->addWidget(memoContent, 1);
        auto* divider = new QFrame(body);
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Sunken);
        row->addWidget(divider);
        row->addWidget(memoMessage);
    }
    // Body and chart share the height below the panel equally until the chart has its 268
    // pixels; any more goes to the body.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(body, 1);

    Chart1 = new StepChart(client);
    Chart1->setMaximumHeight(268);
    Chart1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    Chart1->setBottomMaximum(200.0);
    Chart1->setBottomMinimum(1.0);
    Chart1->setLeftMaximum(100.0);
    column->addWidget(Chart1, 1);

    StatusBar = new PanelStatusBar({30, 120, 300, 50}, lower);
    StatusBar->setFixedHeight(25);
    // Small enough for the date and time with seconds to fit the clock's 120-pixel panel.
    StatusBar->setFont(PixelFont(11, false, sans));
    StatusBar->setOwnerDrawn(0, true);
    StatusBar->setPanelText(2, QStringLiteral("接收："));
    column->addWidget(StatusBar);

    // The logo sits on the window over the status bar's first panel until the show sequence moves
    // it into the bar, so a start that ends early still shows it.
    imgLogo = new QLabel(client);
    imgLogo->setPixmap(QIcon(QStringLiteral(":/zelvor/logo.svg")).pixmap(30, 25));
    imgLogo->setScaledContents(true);
    imgLogo->resize(30, 25);

    new ResizeFollower(client, [this, client, lower] {
        const int panelHeight = Panel1->height();
        Panel1->setGeometry(0, 0, client->width(), panelHeight);
        lower->setGeometry(0, panelHeight, client->width(), std::max(0, client->height() - panelHeight));
        if (imgLogo->parentWidget() == client) imgLogo->move(0, client->height() - imgLogo->height());
    });

    Timer_WatchState = new QTimer(this);
    Timer_WatchState->setInterval(1000);
    Timer_WatchState->start();
}

void TfrmMain::connectHandlers()
{
    // Every handler runs guarded: an exception shows the error box and the console goes on.
    auto guarded = [this](void (TfrmMain::*handler)()) {
        return [this, handler] { RunGuarded(m_services.dialogs, this, [&] { (this->*handler)(); }); };
    };

    connect(ToolButton1, &QToolButton::clicked, this, guarded(&TfrmMain::BitBtn1Click));
    connect(btnState, &QToolButton::clicked, this, guarded(&TfrmMain::BitBtn2Click));
    connect(btnOpenLaser, &QToolButton::clicked, this, guarded(&TfrmMain::btnOpenLaserClick));
    connect(btnOneData, &QToolButton::clicked, this, guarded(&TfrmMain::btnOneDataClick));
    connect(btnAutoData, &QToolButton::clicked, this, guarded(&TfrmMain::btnAutoDataClick));
    connect(ToolButton3, &QToolButton::clicked, this, guarded(&TfrmMain::ToolButton3Click));
    connect(ToolButton7, &QToolButton::clicked, this, guarded(&TfrmMain::ToolButton6Click));
    connect(Image5, &ClickableLabel::clicked, this, guarded(&TfrmMain::Image5Click));
    connect(lblMeasure, &ClickableLabel::clicked, this, guarded(&TfrmMain::Image5Click));

    // Combo boxes: a user's edit or pick; the program's own text changes apply nothing.
    for (QComboBox* box : {cmbLength, cmbDataFormat}) {
        connect(box->lineEdit(), &QLineEdit::textEdited, this, guarded(&TfrmMain::cmbLengthChange));
        connect(box, &QComboBox::textActivated, this, guarded(&TfrmMain::cmbLengthChange));
    }
    connect(MaxY, &QScrollBar::valueChanged, this, guarded(&TfrmMain::cmbLengthChange));
    for (QCheckBox* box : {chkChart, chkGuard, chkSound})
        connect(box, &QCheckBox::toggled, this, guarded(&TfrmMain::chkGuardClick));
    connect(txtMaxRange, &QLineEdit::textChanged, this, guarded(&TfrmMain::txtMaxRangeChange));
    connect(txtMinRange, &QLineEdit::textChanged, this, guarded(&TfrmMain::txtMinRangeChange));
    connect(txtTriggerCounter, &QLineEdit::textChanged, this, guarded(&TfrmMain::txtTriggerCounterChange));
    auto distanceFilter = [this](char& key) {
        RunGuarded(m_services.dialogs, this, [&] { txtMaxRangeKeyPress(key); });
    };
    txtMaxRange->setKeyFilter(distanceFilter);
    txtMinRange->setKeyFilter(distanceFilter);
    txtTriggerCounter->setKeyFilter([this](char& key) {
        RunGuarded(m_services.dialogs, this, [&] { txtTriggerCounterKeyPress(key); });
    });
    connect(rdoDataType, &RadioGroup::clicked, this, guarded(&TfrmMain::rdoDataTypeClick));
    connect(rdoMeasure, &RadioGroup::clicked, this, guarded(&TfrmMain::rdoMeasureClick));

    StatusBar->onDrawPanel = [this](int panel, const QRect& rect) {
        RunGuarded(m_services.dialogs, this, [&] { StatusBarDrawPanel(panel, rect); });
    };
    connect(StatusBar, &PanelStatusBar::clicked, this, guarded(&TfrmMain::StatusBarClick));
    connect(Timer_WatchState, &QTimer::timeout, this, guarded(&TfrmMain::Timer_WatchStateTimer));

    m_services.port.setPacketHandler([this](const QByteArray& packet) {
        RunGuarded(m_services.dialogs, this, [&] { ApdDataPacket1StringPacket(packet); });
    });
    m_services.port.setLinkLostHandler([this](const QString& message) {
        RunGuarded(m_services.dialogs, this, [&] { linkLost(message); });
    });
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A discovery waiting for a reply must end now; it looks at m_closing when its wait returns.
    m_closing = true;
    m_services.port.abortWaits();
    bool mayClose = true;
    RunGuarded(m_services.dialogs, this, [&] { mayClose = FormClose(); });
    event->setAccepted(mayClose);
}
