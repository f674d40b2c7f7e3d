// The console window: its controls at creation, the show sequence and the close.
#include "console_window_fixture.h"

#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/logview.h"
#include "ranging/stepchart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

namespace {

// The three warning texts a settings pass can raise; tests compare dialogs.warnings against lists
// built from these, so both the order and the repeats of a text matter.
const QString kFarWarning = QStringLiteral("最远距离不要大于120！");
const QString kNearWarning = QStringLiteral("最近距离请小于最远距离！");
const QString kCountWarning = QStringLiteral("监测连续异常数据的次数需大于1并且小于1000！");

}  // namespace

using ConsoleWindow = ConsoleWindowTest;

// create() builds the window without running FormShow, so the window is still hidden, the port is
// closed and every control holds the value it was given at construction.
TEST_F(ConsoleWindow, EveryControlStartsAtItsValueAtCreation)
{
    TfrmMain& w = create();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("激光测距模块"));
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(port.isOpen());

    // One row per toolbar button: its caption, its index into ImageList1 and whether it starts
    // enabled. Before a module is found, only the discovery, clear and save buttons are enabled.
    struct {
        ImageToolButton* button;
        const char* caption;
        int image;
        bool enabled;
    } const buttons[] = {
        {w.ToolButton1, "查找模块", 0, true}, {w.btnState, "刷新状态", 1, false},
        {w.btnOpenLaser, "打开激光", 2, false}, {w.btnOneData, "单次测量", 3, false},
        {w.btnAutoData, "自动测量", 5, false}, {w.ToolButton3, "清空数据", 7, true},
        {w.ToolButton7, "保存数据", 6, true},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
        // Streaming the caption after a failed expectation names the row that failed.
        EXPECT_EQ(b.button->imageIndex(), b.image) << b.caption;
        EXPECT_EQ(b.button->isEnabled(), b.enabled) << b.caption;
        EXPECT_EQ(b.button->size(), QSize(75, 54));
    }
    EXPECT_EQ(w.btnOpenLaser->tag, 0);
    EXPECT_EQ(w.ImageList1.size(), 9);
    // Each of the nine icons must be non-null, not just the indices the buttons use.
    for (const QIcon& icon : w.ImageList1) EXPECT_FALSE(icon.isNull());

    // The casts give the braced list a single element type to deduce, because lblMeasure and
    // lblTime are not declared as QLabel*.
    for (QLabel* value : {static_cast<QLabel*>(w.lblMeasure), static_cast<QLabel*>(w.lblTime), w.lblPower, w.lblTemp}) {
        // Six spaces, not an empty string, are the text each reading label starts with.
        EXPECT_EQ(value->text(), "      ");
        EXPECT_EQ(value->font().pixelSize(), 21);
        EXPECT_TRUE(value->font().bold());
        EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(234, 154, 66));
    }

    EXPECT_EQ(w.cmbLength->currentText(), QStringLiteral("米"));
    EXPECT_TRUE(w.cmbLength->isEditable());
    EXPECT_EQ(w.cmbLength->count(), 3);
    EXPECT_EQ(w.cmbDataFormat->currentText(), "DD.DDD");
    ASSERT_EQ(w.cmbDataFormat->count(), 4);
    EXPECT_EQ(w.cmbDataFormat->itemText(2), "DD.DDD(NNNN)");
    // The fourth format entry is an empty item, and it still counts toward the four.
    EXPECT_EQ(w.cmbDataFormat->itemText(3), "");
    // An index of -1 means no data type is selected at creation.
    EXPECT_EQ(w.rdoDataType->itemIndex(), -1);
    ASSERT_EQ(w.rdoDataType->count(), 3);
    EXPECT_EQ(w.rdoDataType->itemText(1), QStringLiteral("X:时间 Y:距离  "));
    EXPECT_EQ(w.MaxY->minimum(), 1);
    EXPECT_EQ(w.MaxY->maximum(), 100);
    EXPECT_EQ(w.MaxY->value(), 45);
    for (QCheckBox* box : {w.chkSound, w.chkChart, w.chkGuard}) EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(w.chkChart->text(), "显示图表:");
    EXPECT_EQ(w.rdoMeasure->itemIndex(), 0);
    EXPECT_EQ(w.rdoMeasure->itemText(2), QStringLiteral("高精度"));
    EXPECT_EQ(w.txtMaxRange->text(), "100");
    EXPECT_EQ(w.txtMinRange->text(), "0");
    EXPECT_EQ(w.txtTriggerCounter->text(), "200");
    EXPECT_TRUE(w.lblResult->text().isEmpty());

    EXPECT_TRUE(w.lblShowMessage->isHidden());
    EXPECT_TRUE(w.lblShowMessage->text().isEmpty());
    EXPECT_TRUE(w.memoContent->logText().isEmpty());
    EXPECT_TRUE(w.memoMessage->toPlainText().isEmpty());
    EXPECT_EQ(w.Chart1->pointCount(), 0);
    EXPECT_EQ(w.Chart1->bottomMinimum(), 1.0);
    EXPECT_EQ(w.Chart1->bottomMaximum(), 200.0);
    EXPECT_EQ(w.Chart1->leftMaximum(), 100.0);
    EXPECT_EQ(w.StatusBar->panelCount(), 4);
    EXPECT_EQ(w.StatusBar->panelText(2), QStringLiteral("接收："));
    EXPECT_NE(w.imgLogo->parent(), w.StatusBar);
    EXPECT_TRUE(w.Timer_WatchState->isActive());
    EXPECT_EQ(w.Timer_WatchState->interval(), 1000);

    // st holds the run state that the show sequence fills in. A zero UnitFactor, plot mode 0 and
    // an empty MeasureCommand show that none of it has been set yet, and the empty port log shows
    // that nothing has been written to the port.
    EXPECT_EQ(w.st.UnitFactor, 0.0);
    EXPECT_EQ(w.st.PlotMode, 0);
    EXPECT_TRUE(w.st.MeasureCommand.isEmpty());
    EXPECT_TRUE(port.log.isEmpty());
}

// At 1276 x 719 the fixed rows take 65 + 93 + 268 + 25 = 451 pixels, which leaves 268 for the log
// row.
TEST_F(ConsoleWindow, LayoutAtTheDesignedSize)
{
    TfrmMain& w = create();
    w.resize(1276, 719);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.ToolBar1->height(), 65);
    EXPECT_EQ(w.Panel1->height(), 93);
    EXPECT_EQ(w.Chart1->height(), 268);
    EXPECT_EQ(w.StatusBar->height(), 25);
    EXPECT_EQ(w.memoMessage->width(), 184);
    // The reading panel is wider than designed where the longest reading and reply time need it.
    EXPECT_EQ(w.Panel4->height(), 54);
    // Only a lower bound on the width, because the reading panel may grow past its designed size.
    EXPECT_GE(w.Panel4->width(), 351);
    EXPECT_EQ(w.Panel3->size(), QSize(224, 54));
    EXPECT_TRUE(w.Panel3->isVisible()) << "the whole tool bar fits the designed width";
    // Panel3's right edge, mapped into toolbar coordinates, must not pass the toolbar's own width.
    EXPECT_LE(w.Panel3->mapTo(w.ToolBar1, QPoint(w.Panel3->width(), 0)).x(), w.ToolBar1->width());
    // top returns a widget's y in window coordinates. The chain below fixes the vertical order
    // toolbar, settings, log, chart, status bar.
    const auto top = [&](QWidget* c) { return c->mapTo(&w, QPoint(0, 0)).y(); };
    EXPECT_LT(top(w.ToolBar1), top(w.Panel1));
    EXPECT_LT(top(w.Panel1), top(w.memoContent));
    EXPECT_LT(top(w.memoContent), top(w.Chart1));
    EXPECT_LT(top(w.Chart1), top(w.StatusBar));
    EXPECT_EQ(top(w.StatusBar) + 25, w.height());
    // Mapping x = 184, the list's width, gives its right edge, which must equal the window width.
    EXPECT_EQ(w.memoMessage->mapTo(&w, QPoint(184, 0)).x(), w.width()) << "message list at the right edge";
    // Every settings control lies inside the panel, none cut off.
    for (QWidget* c : std::initializer_list<QWidget*>{w.cmbLength, w.cmbDataFormat, w.rdoDataType, w.MaxY,
                                                      w.chkSound, w.chkChart, w.rdoMeasure, w.Panel2,
                                                      w.txtTriggerCounter, w.txtMinRange}) {
        const QRect inPanel(c->mapTo(w.Panel1, QPoint(0, 0)), c->size());
        EXPECT_TRUE(w.Panel1->rect().contains(inPanel)) << c->metaObject()->className();
    }
    // The family is checked only when that font is installed, because otherwise Qt substitutes
    // another one. The pixel size is checked either way.
    if (QFontDatabase::families().contains(QStringLiteral("AR PL UKai CN"))) {
        EXPECT_EQ(w.txtMaxRange->font().family(), QStringLiteral("AR PL UKai CN"));
    }
    EXPECT_EQ(w.txtMaxRange->font().pixelSize(), 15);
}

// Below its designed height the window keeps the settings panel whole; the log and the chart give
// way, sharing the height equally until the chart has its 268 pixels.
struct ShortWindowCase {
    const char* name;
    const char* form;  // the Form section of the settings file; nullptr: no settings file
    QSize size;
    // Expected chart height for the case.
    int chart;
    // Expected height of both memoContent and memoMessage, which share one row.
    int body;
};

// Lets GoogleTest print a case as its name and size in failure messages instead of as raw bytes.
void PrintTo(const ShortWindowCase& c, std::ostream* os)
{
    *os << c.name << " " << c.size.width() << " x " << c.size.height();
}

class ShortWindow : public ConsoleWindowTest, public ::testing::WithParamInterface<ShortWindowCase> {};

TEST_P(ShortWindow, KeepsTheSettingsPanelWholeWhileTheLogAndChartGiveWay)
{
    const auto& c = GetParam();
    // Writes a Form section with WindowState=0 plus the case's Width and Height lines. With no
    // settings file, the window starts at 500 x 300, as the firstStart case expects.
    if (c.form) writeSettings(QByteArray("[Form]\r\nWindowState=0\r\n") + c.form);
    TfrmMain& w = start();
    ASSERT_EQ(w.size(), c.size);
    const auto rectIn = [&](QWidget* widget) { return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()); };

    const QRect panel = rectIn(w.Panel1);
    EXPECT_EQ(panel.height(), 93);
    // QRect::bottom() is top + height - 1, so a touching neighbour starts at bottom() + 1.
    EXPECT_EQ(panel.top(), rectIn(w.ToolBar1).bottom() + 1);
    EXPECT_EQ(rectIn(w.ToolBar1).height(), 65);
    EXPECT_EQ(rectIn(w.Chart1).height(), c.chart);
    EXPECT_EQ(rectIn(w.memoContent).height(), c.body);
    EXPECT_EQ(rectIn(w.memoMessage).height(), c.body);
    EXPECT_EQ(rectIn(w.memoContent).top(), panel.bottom() + 1);
    EXPECT_EQ(rectIn(w.Chart1).top(), rectIn(w.memoContent).bottom() + 1);
    const QRect bar = rectIn(w.StatusBar);
    EXPECT_EQ(bar.height(), 25);
    EXPECT_EQ(bar.top(), rectIn(w.Chart1).bottom() + 1);
    EXPECT_EQ(bar.bottom(), w.height() - 1);

    // Every settings control and caption lies whole inside the panel at its full height, none cut
    // through its glyphs. A narrow window cuts the panel at its right edge only.
    QList<QWidget*> controls = {w.cmbLength, w.cmbDataFormat, w.rdoDataType, w.MaxY, w.chkSound, w.chkChart,
                                w.rdoMeasure, w.Panel2, w.chkGuard, w.txtMaxRange, w.txtMinRange, w.txtTriggerCounter};
    // Every caption label in the panel that has text is added, so captions are checked as well as
    // controls.
    for (QLabel* label : w.Panel1->findChildren<QLabel*>())
        if (!label->text().isEmpty()) controls << label;
    for (QWidget* control : controls) {
        const QRect r = rectIn(control);
        const std::string what = control->metaObject()->className() + std::string(" ") +
                                 control->property("text").toString().toStdString();
        EXPECT_GE(r.top(), panel.top()) << what;
        EXPECT_LE(r.bottom(), panel.bottom()) << what;
        // A height below sizeHint would mean the control is squeezed and its glyphs cut.
        EXPECT_GE(r.height(), control->sizeHint().height()) << what;
    }
    // The second row, which a squeezed panel cut through, is there for the user to see.
    for (QWidget* control : std::initializer_list<QWidget*>{w.MaxY, w.chkSound, w.chkChart}) {
        const QRect r = rectIn(control);
        // Probes one pixel inside the left edge at the top and bottom rows. childAt returns the
        // topmost widget there, so anything covering the control fails the check.
        for (const QPoint p : {r.topLeft(), r.bottomLeft()}) {
            QWidget* seen = w.childAt(p + QPoint(1, 0));
            // The hit may be a child of the control, such as the line edit inside a spin box.
            EXPECT_TRUE(seen == control || control->isAncestorOf(seen)) << control->metaObject()->className();
        }
    }
}

// Each case leaves 183 pixels to the toolbar, panel and status bar. For 500 x 300, the remaining
// 117 pixels split as chart 58 and log 59, with the log taking the odd pixel. For 1000 x 700, 517
// splits as 258 and 259. For 640 x 200, 17 splits as 8 and 9. For 900 x 1000, 817 would exceed
// twice 268, so the chart stops at 268 and the log gets 549.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ShortWindow,
    ::testing::Values(ShortWindowCase{"firstStart", nullptr, {500, 300}, 58, 59},
                      ShortWindowCase{"designed", "Width=1276\r\nHeight=719\r\n", {1276, 719}, 268, 268},
                      ShortWindowCase{"justBelowDesigned", "Width=1000\r\nHeight=700\r\n", {1000, 700}, 258, 259},
                      ShortWindowCase{"veryLow", "Width=640\r\nHeight=200\r\n", {640, 200}, 8, 9},
                      ShortWindowCase{"tall", "Width=900\r\nHeight=1000\r\n", {900, 1000}, 268, 549}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleWindow, NormalStartShowsTheWindowWithCaptionZeroPointsAndLogo)
{
    TfrmMain& w = start();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.windowTitle().startsWith("virerorozu V2.1"));
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8(kConsoleCaption));
    EXPECT_EQ(w.StatusBar->panelText(3), w.windowTitle());

    ASSERT_EQ(w.Chart1->pointCount(), 500);
    for (int i : {0, 1, 199, 499}) {
        EXPECT_EQ(w.Chart1->point(i), QPointF(i, 0.0));
        EXPECT_EQ(w.Chart1->label(i), QString::number(i + 1));
    }
    EXPECT_EQ(w.Chart1->bottomMinimum(), 1.0);
    EXPECT_EQ(w.Chart1->bottomMaximum(), 200.0);
    EXPECT_EQ(w.imgLogo->parent(), w.StatusBar);
    EXPECT_TRUE(w.imgLogo->isVisible());
    EXPECT_EQ(w.st.MeasureCommand, "D");
    EXPECT_EQ(w.st.MeasureCount, 0);
    EXPECT_EQ(w.st.ElapsedTotal, 0.0);
    EXPECT_EQ(w.st.AbnormalCount, 0);
    EXPECT_TRUE(w.lblShowMessage->isHidden());
}

// FormShow is called by hand after create() so that duringBox can be hooked before the pass
// starts. MaxRange=150, MinRange=200 and an empty Trigger Counter produce four warnings, the count
// warning twice.
TEST_F(ConsoleWindow, SettingsPassRunsTheHandlersInOrderBeforeTheWindowIsShown)
{
    writeSettings("[Parameter]\r\nMaxRange=150\r\nMinRange=200\r\nTrigger Counter=\r\n");
    struct Seen {
        QString warning;
        bool visible;
        QString minText, countText;
    };
    QList<Seen> seen;
    create();
    // Runs while each warning box is up and records the warning, the window's visibility and the
    // two texts at that moment.
    dialogs.duringBox = [&] {
        seen << Seen{dialogs.warnings.last(), window->isVisible(), window->txtMinRange->text(),
                     window->txtTriggerCounter->text()};
    };
    window->FormShow();
    // Cleared so that later dialogs do not touch the local seen list after this point.
    dialogs.duringBox = nullptr;
    TfrmMain& w = *window;

    EXPECT_EQ(dialogs.warnings, (QStringList{kFarWarning, kNearWarning, kCountWarning, kCountWarning}));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    ASSERT_EQ(seen.size(), 4);
    for (const Seen& s : seen) EXPECT_FALSE(s.visible) << s.warning.toStdString();
    // The later controls still show their values at creation while an earlier load is handled.
    EXPECT_EQ(seen[0].minText, "0");
    EXPECT_EQ(seen[0].countText, "200");
    // By the near warning, the loaded MinRange of 200 is already in the control, while the count
    // still shows 200.
    EXPECT_EQ(seen[1].minText, "200");
    EXPECT_EQ(seen[1].countText, "200");
    // By the first count warning, the empty Trigger Counter value shows as "0".
    EXPECT_EQ(seen[2].countText, "0");

    EXPECT_EQ(w.txtTriggerCounter->text(), "0");
    // The values are stored as loaded even though they drew warnings: 150 is beyond the far limit
    // and 200 is not below 150.
    EXPECT_EQ(w.st.MaxDistance, 150.0);
    EXPECT_EQ(w.st.MinDistance, 200.0);
    EXPECT_EQ(w.st.TriggerCount, 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Chart1->pointCount(), 500);
}

TEST_F(ConsoleWindow, ALoadThatChangesNothingRunsNoHandler)
{
    // Nothing before the distances changes what its control shows, and the farthest distance is the
    // text at creation: no settings have been applied when the nearest distance is checked.
    writeSettings("[Parameter]\r\nMax Y=45\r\nChart=0\r\nSound=0\r\nMaxRange=100\r\nMinRange=50\r\n");
    TfrmMain& w = start();
    // Only the near warning is raised, even though 50 is below 100. The other values equal what
    // their controls show at creation.
    EXPECT_EQ(dialogs.warnings, QStringList{kNearWarning});
    EXPECT_EQ(w.st.MaxDistance, 100.0);
    EXPECT_EQ(w.st.MinDistance, 50.0);
}

TEST_F(ConsoleWindow, MaximizedWindowIsVisibleDuringTheSettingsPass)
{
    // WindowState=1 leaves the window shown and maximized before the settings pass, unlike
    // WindowState=0.
    writeSettings("[Form]\r\nWindowState=1\r\n[Parameter]\r\nMaxRange=150\r\n");
    bool visibleAtWarning = false;
    create();
    dialogs.duringBox = [&] { visibleAtWarning = window->isVisible() && window->isMaximized(); };
    window->FormShow();
    EXPECT_TRUE(visibleAtWarning);
    EXPECT_EQ(dialogs.warnings, QStringList{kFarWarning});
}

TEST_F(ConsoleWindow, FarthestDistanceThatDoesNotConvertCutsTheStartShort)
{
    writeSettings("[Parameter]\r\nMaxRange=abc\r\n");
    TfrmMain& w = start();
    // The conversion error message, reported three times for the one bad value.
    const QString message = "'abc' is not a valid floating point value";
    EXPECT_EQ(dialogs.errors, (QStringList{message, message, message}));
    EXPECT_TRUE(w.isVisible()) << "shown all the same";
    // The start stops after the error: the chart stays empty, the logo is not moved into the
    // status bar and no measure command is set, yet the window is shown.
    EXPECT_EQ(w.Chart1->pointCount(), 0);
    EXPECT_NE(w.imgLogo->parent(), w.StatusBar);
    EXPECT_TRUE(w.st.MeasureCommand.isEmpty());
    EXPECT_EQ(w.StatusBar->panelText(3), w.windowTitle());
}

TEST_F(ConsoleWindow, AStartThatEndsEarlyStillShowsTheLogoOnTheWindow)
{
    writeSettings("[Parameter]\r\nMaxRange=abc\r\n");
    TfrmMain& w = start();
    ASSERT_EQ(w.Chart1->pointCount(), 0) << "the start ended before the logo move";
    // grab() forces a paint, which is when the status bar's first panel places the logo.
    w.grab();  // paints the status bar, whose first panel places a logo it holds
    QApplication::processEvents();

    ASSERT_NE(w.imgLogo->parentWidget(), w.StatusBar);
    EXPECT_TRUE(w.isAncestorOf(w.imgLogo));
    EXPECT_TRUE(w.imgLogo->isVisible());
    const QRect logo(w.imgLogo->mapTo(&w, QPoint(0, 0)), w.imgLogo->size());
    // The logo is 30 x 25, the same height as the status bar.
    EXPECT_EQ(logo.size(), QSize(30, 25));
    EXPECT_TRUE(w.rect().contains(logo)) << "on the window, at its bottom-left corner";
    EXPECT_EQ(logo.bottomLeft(), w.rect().bottomLeft());
    EXPECT_EQ(w.childAt(logo.center()), w.imgLogo) << "nothing covers it";
}

TEST_F(ConsoleWindow, StoredPortIsHandedToDiscovery)
{
    // ComNum in the Parameter section must be the first port handed to discovery.
    writeSettings("[Parameter]\r\nComNum=Com7\r\n");
    start();
    ASSERT_FALSE(probe.probed.isEmpty());
    EXPECT_EQ(probe.probed.front(), "Com7");
}

TEST_F(ConsoleWindow, ClosingWhileDiscoveryWaitsEndsTheWaitAndNeverShowsTheWindow)
{
    probe.present = {QStringLiteral("Com3")};
    int closes = 0;
    // Closes the window during the first wait only. The counter keeps counting so the test can
    // tell whether discovery asked again afterwards.
    port.duringWait = [&] {
        if (closes++ == 0) window->close();
    };
    TfrmMain& w = create();
    w.FormShow();
    QApplication::processEvents();
    EXPECT_TRUE(port.aborted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(port.isOpen());
    // Closing writes the Form section to the settings file, which shows that the close sequence
    // ran.
    EXPECT_TRUE(settingsBytes().contains("[Form]")) << "the close sequence ran";
    EXPECT_LE(closes, 2) << "no further port is asked once the window closes";
}

TEST_F(ConsoleWindow, AnExceptionInAHandlerShowsTheErrorAndTheConsoleGoesOn)
{
    TfrmMain& w = start();
    // The save dialog answers with a path inside folders that do not exist. The save fails, and
    // exactly one error is shown while the window stays up.
    dialogs.saveAnswers.push_back(dir.filePath(QStringLiteral("missing-folder/sub/log.txt")));
    w.ToolButton7->click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(w.isVisible());
    // The console still handles events afterwards: clicking the image reveals the message label.
    w.Image5Click();
    EXPECT_FALSE(w.lblShowMessage->isHidden());
}
