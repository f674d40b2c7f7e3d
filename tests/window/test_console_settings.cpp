// The console's settings file, and the settings controls with their checks.
#include "console_window_fixture.h"

#include "common/gbk.h"
#include "common/widgets.h"
#include "ranging/stepchart.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <unistd.h>

namespace {

const QString kFarWarning = QStringLiteral("最远距离不要大于120！");
const QString kNearWarning = QStringLiteral("最近距离请小于最远距离！");
const QString kCountWarning = QStringLiteral("监测连续异常数据的次数需大于1并且小于1000！");
const QString kDigitWarning = QStringLiteral("请输入正确的数字！");

// Sends a press and then a release through sendEvent, which delivers each event at once, so the
// widget's key handlers and any boxes they open have run before this returns.
void PressKey(QWidget* target, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

// The key code is the code of the upper-case character and the event text is the character as
// typed. For "1a", '1' goes as 0x31 with text "1" and 'a' goes as 0x41 (Qt::Key_A) with text "a".
// A character with no case, such as a Chinese one, sends its own code point.
void Type(QWidget* target, const QString& text)
{
    for (const QChar c : text) PressKey(target, c.toUpper().unicode(), QString(c));
}

}  // namespace

// ---- the settings file ----

using ConsoleSettingsFile = ConsoleWindowTest;

// With no settings file, the window opens at 500x300 at (300,300) with the listed control defaults
// and shows no box. Closing it writes both sections with every key in exactly this order, so an
// added or reordered key changes the expected list.
TEST_F(ConsoleSettingsFile, NoFileStartsWithTheDefaultsAndTheCloseWritesEveryKey)
{
    TfrmMain& w = start();
    EXPECT_FALSE(w.isMaximized());
    EXPECT_EQ(w.size(), QSize(500, 300));
    EXPECT_EQ(w.pos(), QPoint(300, 300));
    EXPECT_EQ(w.cmbLength->currentText(), "Meter");
    EXPECT_EQ(w.cmbDataFormat->currentText(), "DD.DDD");
    EXPECT_EQ(w.MaxY->value(), 100);
    EXPECT_TRUE(w.chkChart->isChecked());
    EXPECT_FALSE(w.chkGuard->isChecked());
    EXPECT_TRUE(w.chkSound->isChecked());
    EXPECT_EQ(w.txtMaxRange->text(), "100");
    EXPECT_EQ(w.txtMinRange->text(), "0");
    EXPECT_EQ(w.txtTriggerCounter->text(), "10");
    EXPECT_EQ(w.rdoDataType->itemIndex(), 0);
    EXPECT_EQ(w.rdoMeasure->itemIndex(), 0);
    EXPECT_EQ(w.st.MeasureCommand, "D");
    EXPECT_EQ(w.st.UnitFactor, 1.0);
    EXPECT_EQ(w.st.TriggerCount, 10);
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());

    ASSERT_TRUE(w.close());
    const QList<QByteArray> expected = {
        "[Form]", "Width=500", "Height=300", "Left=300", "Top=300", "WindowState=0",
        "[Parameter]", "Unit=Meter", "Data Format=DD.DDD", "Max Y=100", "DataType=0", "Chart=1",
        "Guard=0", "Sound=1", "MaxRange=100", "MinRange=0", "Trigger Counter=10",
    };
    EXPECT_EQ(settingsLines(), expected);
    // settingsLines hides the line ends, so the raw bytes are checked to confirm each line ends in
    // CR LF.
    EXPECT_TRUE(settingsBytes().contains("WindowState=0\r\n")) << "CR LF line ends";
}

TEST_F(ConsoleSettingsFile, WindowStateOtherThanZeroOpensMaximizedAndCloseWritesOnlyTheState)
{
    // Three nonzero values are tried, so any value other than 0 counts as maximized, not just 1.
    for (const QByteArray state : {"1", "2", "5"}) {
        SCOPED_TRACE(state.constData());
        writeSettings("[Form]\r\nWindowState=" + state + "\r\nWidth=640\r\nHeight=480\r\n");
        TfrmMain& w = start();
        EXPECT_TRUE(w.isMaximized());
        ASSERT_TRUE(w.close());
        const QList<QByteArray> lines = settingsLines();
        // The Form section keeps the file's own key order and gains no Left or Top keys. The
        // stored 640x480 stays as read, so the maximized size is never written over it, while the
        // state is always written back as 1.
        EXPECT_EQ(lines.mid(0, lines.indexOf("[Parameter]")),
                  (QList<QByteArray>{"[Form]", "WindowState=1", "Width=640", "Height=480"}));
        // Destroying the window lets the next start() build a new one that reads the file this
        // iteration wrote.
        window.reset();
    }
}

TEST_F(ConsoleSettingsFile, StoredPlacementIsUsedAsReadAndAPlaceOffEveryScreenIsBroughtBack)
{
    writeSettings("[Form]\r\nWindowState=0\r\nWidth=640\r\nHeight=420\r\nLeft=20\r\nTop=30\r\n");
    TfrmMain& w = start();
    EXPECT_EQ(w.size(), QSize(640, 420));
    EXPECT_EQ(w.pos(), QPoint(20, 30));
    window.reset();

    // This file has no WindowState key. Left=-9000 and Top=7000 lie off any usual screen, so the
    // window keeps its size but is moved until it overlaps the primary screen's available area.
    writeSettings("[Form]\r\nWidth=640\r\nHeight=420\r\nLeft=-9000\r\nTop=7000\r\n");
    TfrmMain& lost = start();
    EXPECT_EQ(lost.size(), QSize(640, 420));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(QRect(lost.pos(), lost.size())))
        << lost.pos().x() << "," << lost.pos().y();
}

// Each case is one Parameter line that is loaded, a check run on the opened window, and the line
// that key must have after the close.
struct StoredValueCase {
    QByteArray line;
    std::function<void(TfrmMain&)> check;
    QByteArray writtenBack;  // the key's line after a close
};

TEST_F(ConsoleSettingsFile, StoredValuesLoadIntoTheirControlsAndAreWrittenBackAsShown)
{
    // A stored value is normalised on load and written back as shown. "0x20" reads as hexadecimal
    // 32. Max Y is held to 1..100, so 500 and 250 give 100 and 0 gives 1, and the chart's left
    // maximum follows. A non-number falls back to the key's default, so Chart, which defaults to
    // 1, stays checked while Guard, which defaults to 0, stays off. DataType is held to -1..2.
    // MaxRange keeps only 2047 of 3000 characters.
    const StoredValueCase cases[] = {
        {"Max Y=0x20", [](TfrmMain& w) { EXPECT_EQ(w.MaxY->value(), 32); }, "Max Y=32"},
        {"Max Y=500", [](TfrmMain& w) { EXPECT_EQ(w.MaxY->value(), 100); }, "Max Y=100"},
        {"Max Y=250", [](TfrmMain& w) { EXPECT_EQ(w.MaxY->value(), 100); }, "Max Y=100"},
        {"Max Y=0",
         [](TfrmMain& w) {
             EXPECT_EQ(w.MaxY->value(), 1);
             EXPECT_EQ(w.Chart1->leftMaximum(), 1.0);
         },
         "Max Y=1"},
        {"Chart=2", [](TfrmMain& w) { EXPECT_TRUE(w.chkChart->isChecked()); }, "Chart=1"},
        {"Chart=yes", [](TfrmMain& w) { EXPECT_TRUE(w.chkChart->isChecked()); }, "Chart=1"},
        {"Chart=0",
         [](TfrmMain& w) {
             EXPECT_FALSE(w.chkChart->isChecked());
             EXPECT_TRUE(w.Chart1->isHidden());
         },
         "Chart=0"},
        {"Guard=yes", [](TfrmMain& w) { EXPECT_FALSE(w.chkGuard->isChecked()); }, "Guard=0"},
        {"DataType=9", [](TfrmMain& w) { EXPECT_EQ(w.rdoDataType->itemIndex(), 2); }, "DataType=2"},
        {"DataType=-4",
         [](TfrmMain& w) {
             EXPECT_EQ(w.rdoDataType->itemIndex(), -1);
             EXPECT_EQ(w.st.PlotMode, -1);
         },
         "DataType=-1"},
        {"Unit=",
         [](TfrmMain& w) {
             EXPECT_EQ(w.cmbLength->currentText(), "");
             EXPECT_EQ(w.st.UnitFactor, 1.0);
         },
         "Unit="},
        {"FixData=0.25", [](TfrmMain& w) { EXPECT_EQ(w.st.DistanceOffset, 0.25); }, "FixData=0.25"},
        {"FixData=", [](TfrmMain& w) { EXPECT_EQ(w.st.DistanceOffset, 0.0); }, "FixData="},
        {"Data Format=", [](TfrmMain& w) { EXPECT_EQ(w.st.LogFormat, ""); }, "Data Format="},
        {"MaxRange=" + QByteArray(3000, '0'),
         [](TfrmMain& w) { EXPECT_EQ(w.txtMaxRange->text(), QString(2047, QLatin1Char('0'))); },
         "MaxRange=" + QByteArray(2047, '0')},
    };
    for (const StoredValueCase& c : cases) {
        // The 3000-character case would flood the trace, so only its first 40 bytes are shown.
        SCOPED_TRACE(c.line.left(40).constData());
        writeSettings("[Parameter]\r\n" + c.line + "\r\n");
        TfrmMain& w = start();
        c.check(w);
        ASSERT_TRUE(w.close());
        // The line may stand anywhere in the file, because the other keys are written with their
        // defaults around it.
        EXPECT_TRUE(settingsLines().contains(c.writtenBack)) << settingsBytes().left(400).constData();
        window.reset();
    }
}

TEST_F(ConsoleSettingsFile, WindowsFileWithCrLfAndGbkUnitsReadsCorrectly)
{
    // Each unit is stored in GBK bytes, read back as the same text, and mapped to its factor. The
    // three cases cover all three non-unit factors the console knows.
    struct {
        QString unit;
        double factor;
    } const cases[] = {{QStringLiteral("英尺"), 3.28084}, {QStringLiteral("毫米"), 1000.0}, {QStringLiteral("米"), 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit.toStdString());
        writeSettings("[Form]\r\nWindowState=0\r\n[Parameter]\r\nUnit=" + ToGbk(c.unit) +
                      "\r\nMaxRange=80.5\r\nGuard=1\r\n");
        TfrmMain& w = start();
        EXPECT_EQ(w.cmbLength->currentText(), c.unit);
        EXPECT_EQ(w.st.UnitFactor, c.factor);
        EXPECT_EQ(w.st.MaxDistance, 80.5);
        EXPECT_TRUE(w.st.GuardOn);
        ASSERT_TRUE(w.close());
        // The written line must hold the same GBK bytes, so the unit survives the round trip byte
        // for byte.
        EXPECT_TRUE(settingsBytes().contains("Unit=" + ToGbk(c.unit) + "\r\n"));
        window.reset();
    }
}

TEST_F(ConsoleSettingsFile, ValuesThatAreNotValidGbkAreWrittenBackByteForByte)
{
    // Bytes that start no GBK character: alone, before a character, before plain text, at the end.
    const QList<QByteArray> lines = {
        "Unit=\xC3\xD7\xFF",
        "Data Format=DD.\xFF\x80" "DDD",
        "MaxRange=\xB0" "50",
        "MinRange=1\xFE",
        "Trigger Counter=\x81\x81\x81",
    };
    // All five keys are loaded together. Each value has to come back unchanged even though none of
    // them converts to a number or a known unit.
    writeSettings("[Parameter]\r\n" + lines.join("\r\n") + "\r\n");
    TfrmMain& w = start();
    ASSERT_TRUE(w.close());
    for (const QByteArray& line : lines)
        EXPECT_TRUE(settingsLines().contains(line))
            << line.toHex(' ').constData() << " in " << settingsBytes().toHex(' ').constData();
}

TEST_F(ConsoleSettingsFile, PastedCharactersThatStandForKeptBytesAreNoBytesOfTheFile)
{
    writeSettings("[Parameter]\r\nUnit=\xC3\xD7\xFF\r\nData Format=DD.DDD\r\nMaxRange=50\r\n");
    TfrmMain& w = start();
    // The pasted text mixes ordinary text with private-use characters. It is set on the clipboard
    // and pasted over the whole combo text, so it becomes the Data Format value just as a user's
    // paste would.
    const QString pasted = QString("DD") + QChar(0xF70A) + "Max Y=7" + QChar(0xF741) + QChar(0xF7FF) + QChar(0xF70D);
    QGuiApplication::clipboard()->setText(pasted);
    w.cmbDataFormat->lineEdit()->selectAll();
    w.cmbDataFormat->lineEdit()->paste();
    ASSERT_EQ(w.cmbDataFormat->currentText(), pasted);
    ASSERT_TRUE(w.close());

    const QByteArray file = settingsBytes();
    // The written file has no lone CR or LF, so the pasted characters could not split the value
    // onto new lines of their own.
    EXPECT_EQ(file.count('\n'), file.count("\r\n")) << "no bare line feed";
    EXPECT_EQ(file.count('\r'), file.count("\r\n")) << "no bare carriage return";
    // Each private-use character is written as '?', and "Max Y=7" stays inside the Data Format
    // value. The real Max Y line keeps 100, so the pasted text never became a key.
    EXPECT_TRUE(settingsLines().contains("Data Format=DD?Max Y=7???")) << file.constData();
    EXPECT_TRUE(settingsLines().contains("Max Y=100"));
    // The Unit line's bytes came from the file itself, so they are written back as read. The
    // substitution only applies to characters entered in the window.
    EXPECT_TRUE(settingsLines().contains("Unit=\xC3\xD7\xFF")) << "the file's own byte stays";
    window.reset();

    // Reading the written file back gives the '?' text, Max Y 100 and the MaxRange 50 from the
    // first file.
    TfrmMain& again = start();
    EXPECT_EQ(again.cmbDataFormat->currentText(), "DD?Max Y=7???");
    EXPECT_EQ(again.MaxY->value(), 100);
    EXPECT_EQ(again.txtMaxRange->text(), "50");
}

TEST_F(ConsoleSettingsFile, EveryFileTheConsoleWritesReadsBackToTheSameValues)
{
    // Every control is set away from its default, including size and position, so each key's
    // write-and-read path is exercised.
    TfrmMain& w = start();
    w.cmbLength->setCurrentText(QStringLiteral("毫米"));
    w.cmbDataFormat->setCurrentText(QStringLiteral("DD.DDD(TT.TTT)"));
    w.MaxY->setValue(37);
    w.chkGuard->setChecked(true);
    w.chkSound->setChecked(false);
    w.txtMaxRange->setText(QStringLiteral("90.5"));
    w.txtMinRange->setText(QStringLiteral("1.25"));
    w.txtTriggerCounter->setText(QStringLiteral("7"));
    w.rdoDataType->setItemIndex(2);
    w.resize(700, 500);
    w.move(40, 50);
    ASSERT_TRUE(w.close());
    const QByteArray first = settingsBytes();
    window.reset();

    TfrmMain& again = start();
    EXPECT_EQ(again.cmbLength->currentText(), QStringLiteral("毫米"));
    EXPECT_EQ(again.cmbDataFormat->currentText(), "DD.DDD(TT.TTT)");
    EXPECT_EQ(again.MaxY->value(), 37);
    EXPECT_TRUE(again.chkGuard->isChecked());
    EXPECT_FALSE(again.chkSound->isChecked());
    EXPECT_EQ(again.txtMaxRange->text(), "90.5");
    EXPECT_EQ(again.txtMinRange->text(), "1.25");
    EXPECT_EQ(again.txtTriggerCounter->text(), "7");
    EXPECT_EQ(again.rdoDataType->itemIndex(), 2);
    EXPECT_EQ(again.size(), QSize(700, 500));
    EXPECT_EQ(again.pos(), QPoint(40, 50));
    ASSERT_TRUE(again.close());
    // A second close of the reloaded window must write identical bytes. If any value changed form
    // on the read, for example a number's text, the two files would differ.
    EXPECT_EQ(settingsBytes(), first);
}

TEST_F(ConsoleSettingsFile, KeysTheConsoleNeverWritesAreLeftAsTheyAre)
{
    // The foreign section holds GBK text that the console never reads, so it must be copied
    // through as raw bytes.
    const QByteArray foreign = "[Extra]\r\nName=" + ToGbk(QStringLiteral("激光")) + "\r\n";
    writeSettings("[Parameter]\r\nFixData=0.5\r\nComNum=Com7\r\nBaud=9600\r\nOwn=x y\r\n; kept\r\n" + foreign);
    TfrmMain& w = start();
    ASSERT_TRUE(w.close());
    const QByteArray after = settingsBytes();
    // Unknown keys, a comment line and a whole unknown section must all remain with their CR LF
    // ends.
    for (const QByteArray& kept : {QByteArray("FixData=0.5\r\n"), QByteArray("ComNum=Com7\r\n"),
                                   QByteArray("Baud=9600\r\n"), QByteArray("Own=x y\r\n"), QByteArray("; kept\r\n"), foreign})
        EXPECT_TRUE(after.contains(kept)) << kept.toHex().constData();
}

TEST_F(ConsoleSettingsFile, UnwritableFileAtCloseShowsOneErrorAndTheWindowClosesWithThePortClosed)
{
    // Root writes through permission bits, so a file in a folder that cannot exist is the sure case.
    const QString missingFolder = dir.filePath(QStringLiteral("no-such-folder/Zelvor.INI"));
    // The missing-folder path comes first, so at least one case fails to write whatever user the
    // run has.
    QStringList paths = {missingFolder};
    writeSettings("[Parameter]\r\nMaxRange=50\r\n");
    // The settings file is made read-only for owner and group, the second unwritable case.
    QFile::setPermissions(settingsPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    paths << settingsPath;
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // The error list and port log are cleared on each pass, so the counts below cover only
        // this window's close.
        dialogs.errors.clear();
        port.log.clear();
        settingsPath = path;
        // The bytes are taken before the window starts, so the comparison below shows the failed
        // write left the file as it was.
        const QByteArray before = settingsBytes();
        TfrmMain& w = start();
        // Marking the port open makes the close path have to close it, even though the settings
        // write fails.
        port.setOpen(true);
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(port.isOpen());
        // Exactly one error, naming the path, is shown, and close() still returns true with the
        // window hidden.
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_TRUE(dialogs.errors.front().startsWith("Unable to write to")) << dialogs.errors.front().toStdString();
        EXPECT_TRUE(dialogs.errors.front().contains(path));
        EXPECT_EQ(settingsBytes(), before);
        window.reset();
    }
}

TEST_F(ConsoleSettingsFile, ClosingWithThePortClosedDoesNoPortAction)
{
    TfrmMain& w = start();
    // Opening the window may act on the port, so the log is cleared and only calls made by the
    // close are counted.
    port.log.clear();
    ASSERT_TRUE(w.close());
    EXPECT_TRUE(port.log.isEmpty()) << port.log.join(", ").toStdString();
}

// ---- settings application and input checks ----

class ConsoleSettingsChange : public ConsoleWindowTest {
protected:
    // Every test in this group starts with an open window built from the default settings.
    void SetUp() override { start(); }
};

// Each control is set to a non-default value first, so every field the run assigns can be seen to
// change. "0005" gives 5 and index -1 gives PlotMode -1. With the chart box cleared, the chart
// ends hidden.
TEST_F(ConsoleSettingsChange, ApplySettingsCopiesEveryControlInOrder)
{
    TfrmMain& w = *window;
    w.cmbLength->setCurrentText(QStringLiteral("英尺"));
    w.cmbDataFormat->setCurrentText(QStringLiteral("DD.DDD(NNNN)"));
    w.chkChart->setChecked(false);
    w.chkGuard->setChecked(true);
    w.chkSound->setChecked(false);
    w.txtMaxRange->setText(QStringLiteral("60.5"));
    w.txtMinRange->setText(QStringLiteral("2.5"));
    w.txtTriggerCounter->setText(QStringLiteral("0005"));
    w.rdoDataType->setItemIndex(-1);
    w.MaxY->setValue(100);
    w.ApplySettings();
    EXPECT_EQ(w.st.UnitFactor, 3.28084);
    EXPECT_EQ(w.st.LogFormat, "DD.DDD(NNNN)");
    EXPECT_FALSE(w.st.ChartOn);
    EXPECT_TRUE(w.st.GuardOn);
    EXPECT_FALSE(w.st.SoundOn);
    EXPECT_EQ(w.st.MaxDistance, 60.5);
    EXPECT_EQ(w.st.MinDistance, 2.5);
    EXPECT_EQ(w.st.TriggerCount, 5);
    EXPECT_EQ(w.st.PlotMode, -1);
    EXPECT_EQ(w.st.ChartMaxY, 100);
    EXPECT_EQ(w.Chart1->leftMaximum(), 100.0);
    EXPECT_TRUE(w.Chart1->isHidden());
}

TEST_F(ConsoleSettingsChange, UnitFactorNeedsTheExactUnitText)
{
    // Only the exact unit texts give a factor other than 1.0. "Meter", empty text and the units
    // with a leading or trailing space all fall back to 1.0.
    const std::pair<QString, double> cases[] = {
        {QStringLiteral("英尺"), 3.28084}, {QStringLiteral("毫米"), 1000.0}, {QStringLiteral("米"), 1.0},
        {QStringLiteral("Meter"), 1.0},    {QString(), 1.0},                 {QStringLiteral("英尺 "), 1.0},
        {QStringLiteral(" 毫米"), 1.0},
    };
    for (const auto& [text, factor] : cases) {
        window->cmbLength->setCurrentText(text);
        // cmbLengthChange is called directly after each setCurrentText, so the factor it sets is
        // checked for the text now in the combo.
        window->cmbLengthChange();
        EXPECT_EQ(window->st.UnitFactor, factor) << text.toStdString();
    }
}

TEST_F(ConsoleSettingsChange, AUserEditOrPickInAComboBoxAppliesTheSettings)
{
    TfrmMain& w = *window;
    // The text is cleared and then typed key by key, as a user would type it. When the last key is
    // in, the factor is the millimetre one.
    w.cmbLength->lineEdit()->clear();
    Type(w.cmbLength->lineEdit(), QStringLiteral("毫米"));
    EXPECT_EQ(w.st.UnitFactor, 1000.0);
    w.cmbDataFormat->setCurrentIndex(1);
    // setCurrentIndex alone does not stand for a user pick, so textActivated is emitted by hand to
    // run the handler a user's choice would run.
    emit w.cmbDataFormat->textActivated(w.cmbDataFormat->currentText());
    EXPECT_EQ(w.st.LogFormat, "DD.DDD(TT.TTT)");
}

// Each case names the edit it breaks, the exact conversion error expected, and the three values
// that must stay at their defaults.
struct PartialRunCase {
    const char* name;
    std::function<void(TfrmMain&)> breakIt;
    const char* error;
    double maxDistance, minDistance;
    int triggerCount;
};

TEST_F(ConsoleSettingsChange, AConversionErrorEndsTheRunAtItsStepAndKeepsTheLaterTargets)
{
    // In each case the broken text's change event shows the error once, and the four later control
    // changes each run the settings again and show it again: 1 + 4 = 5.
    const PartialRunCase cases[] = {
        {"farthest", [](TfrmMain& w) { w.txtMaxRange->setText("1.2."); }, "'1.2.' is not a valid floating point value",
         100.0, 0.0, 10},
        {"nearest", [](TfrmMain& w) { w.txtMinRange->setText("abc"); }, "'abc' is not a valid floating point value",
         100.0, 0.0, 10},
        {"count", [](TfrmMain& w) { w.txtTriggerCounter->setText("12x"); }, "'12x' is not a valid integer value",
         100.0, 0.0, 10},
    };
    for (const PartialRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmMain& w = start();
        dialogs.errors.clear();
        c.breakIt(w);
        ASSERT_EQ(dialogs.errors, QStringList{c.error});
        w.chkSound->setChecked(false);  // ApplySettings through the check box
        w.chkGuard->setChecked(true);
        w.MaxY->setValue(20);
        w.chkChart->setChecked(false);
        EXPECT_EQ(dialogs.errors.size(), 5);
        for (const QString& e : dialogs.errors) EXPECT_EQ(e, c.error);
        // Sound, Guard and ChartOn come before the failing conversion, so they take the new
        // values. The distances, the count, ChartMaxY and the chart's own maximum and visibility
        // keep their old values, which shows the run stops at the failed conversion.
        EXPECT_FALSE(w.st.SoundOn);
        EXPECT_TRUE(w.st.GuardOn);
        EXPECT_FALSE(w.st.ChartOn);
        EXPECT_EQ(w.st.MaxDistance, c.maxDistance);
        EXPECT_EQ(w.st.MinDistance, c.minDistance);
        EXPECT_EQ(w.st.TriggerCount, c.triggerCount);
        EXPECT_EQ(w.st.ChartMaxY, 100) << "later steps keep their values";
        EXPECT_EQ(w.Chart1->leftMaximum(), 100.0);
        EXPECT_FALSE(w.Chart1->isHidden()) << "the chart stays shown although ChartOn is off";
        window.reset();
    }
}

// The member pointer picks which of the three edits a case types into. The check then reads the
// state after the change.
struct RangeCase {
    KeyFilterEdit* TfrmMain::*edit;
    const char* text;
    QString warning;  // empty: none
    std::function<void(const ConsoleState&)> check;
};

TEST_F(ConsoleSettingsChange, EachRangeCheckWarnsAndAppliesTheValueAllTheSame)
{
    // These are the limits each check uses. The farthest distance warns only above 120, so 120.000
    // passes, and "." converts to 0 without an error. The nearest distance warns once it reaches
    // the applied farthest of 100. The count warns outside 2..999. In every case the entered value
    // is still applied.
    const RangeCase cases[] = {
        {&TfrmMain::txtMaxRange, "120", {}, [](const ConsoleState& s) { EXPECT_EQ(s.MaxDistance, 120.0); }},
        {&TfrmMain::txtMaxRange, "120.000", {}, [](const ConsoleState& s) { EXPECT_EQ(s.MaxDistance, 120.0); }},
        {&TfrmMain::txtMaxRange, "120.001", kFarWarning, [](const ConsoleState& s) { EXPECT_EQ(s.MaxDistance, 120.001); }},
        {&TfrmMain::txtMaxRange, "120.5", kFarWarning, [](const ConsoleState& s) { EXPECT_EQ(s.MaxDistance, 120.5); }},
        {&TfrmMain::txtMaxRange, ".", {}, [](const ConsoleState& s) { EXPECT_EQ(s.MaxDistance, 0.0); }},
        {&TfrmMain::txtMinRange, "50", {}, [](const ConsoleState& s) { EXPECT_EQ(s.MinDistance, 50.0); }},
        {&TfrmMain::txtMinRange, "99.999", {}, [](const ConsoleState& s) { EXPECT_EQ(s.MinDistance, 99.999); }},
        {&TfrmMain::txtMinRange, "100", kNearWarning, [](const ConsoleState& s) { EXPECT_EQ(s.MinDistance, 100.0); }},
        {&TfrmMain::txtMinRange, "150", kNearWarning, [](const ConsoleState& s) { EXPECT_EQ(s.MinDistance, 150.0); }},
        {&TfrmMain::txtTriggerCounter, "-5", kCountWarning, [](const ConsoleState& s) { EXPECT_EQ(s.TriggerCount, -5); }},
        {&TfrmMain::txtTriggerCounter, "0", kCountWarning, [](const ConsoleState& s) { EXPECT_EQ(s.TriggerCount, 0); }},
        {&TfrmMain::txtTriggerCounter, "1", kCountWarning, [](const ConsoleState& s) { EXPECT_EQ(s.TriggerCount, 1); }},
        {&TfrmMain::txtTriggerCounter, "2", {}, [](const ConsoleState& s) { EXPECT_EQ(s.TriggerCount, 2); }},
        {&TfrmMain::txtTriggerCounter, "999", {}, [](const ConsoleState& s) { EXPECT_EQ(s.TriggerCount, 999); }},
        {&TfrmMain::txtTriggerCounter, "1000", kCountWarning, [](const ConsoleState& s) { EXPECT_EQ(s.TriggerCount, 1000); }},
        {&TfrmMain::txtTriggerCounter, "1001", kCountWarning, [](const ConsoleState& s) { EXPECT_EQ(s.TriggerCount, 1001); }},
        {&TfrmMain::txtTriggerCounter, "0005", {}, [](const ConsoleState& s) { EXPECT_EQ(s.TriggerCount, 5); }},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        TfrmMain& w = *window;
        // Resetting all three edits to in-range values before clearing the warnings gives each
        // case the same starting point of 100, 0 and 10.
        w.txtMaxRange->setText(QStringLiteral("100"));
        w.txtMinRange->setText(QStringLiteral("0"));
        w.txtTriggerCounter->setText(QStringLiteral("10"));
        dialogs.warnings.clear();
        // The box is modal: the value is applied only once it has been closed.
        std::optional<ConsoleState> whileOpen;
        // The hook runs while the warning box is open. Its snapshot shows the state still held the
        // old values then, so the value is applied only after the box is closed.
        dialogs.duringBox = [&] { whileOpen = w.st; };
        (w.*c.edit)->setText(QString::fromLatin1(c.text));
        dialogs.duringBox = nullptr;
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(dialogs.warnings.isEmpty()) << dialogs.warnings.join(" ").toStdString();
        } else {
            EXPECT_EQ(dialogs.warnings, QStringList{c.warning});
            ASSERT_TRUE(whileOpen);
            EXPECT_EQ(whileOpen->MaxDistance, 100.0);
            EXPECT_EQ(whileOpen->MinDistance, 0.0);
            EXPECT_EQ(whileOpen->TriggerCount, 10);
        }
        c.check(w.st);
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
}

TEST_F(ConsoleSettingsChange, FarthestDistanceIsComparedWith120WhateverTheUnit)
{
    TfrmMain& w = *window;
    // The limit of 120 is tested against the number as typed, not after the unit factor. So 500
    // with millimetres selected warns, and 500 is still stored.
    w.cmbLength->setCurrentText(QStringLiteral("毫米"));
    w.txtMaxRange->setText(QStringLiteral("500"));
    EXPECT_EQ(dialogs.warnings, QStringList{kFarWarning});
    EXPECT_EQ(w.st.MaxDistance, 500.0);
    EXPECT_EQ(w.st.UnitFactor, 1000.0);
}

TEST_F(ConsoleSettingsChange, NearestDistanceIsComparedWithTheFarthestLastApplied)
{
    TfrmMain& w = *window;
    w.txtMinRange->setText(QStringLiteral("50"));
    // A farthest value of 40 is tested only against 120, so it gives no warning even though the
    // nearest is already 50.
    w.txtMaxRange->setText(QStringLiteral("40"));  // compared with 120 only
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    // The nearest value of 60 is tested against the applied farthest, 40, so it warns and is still
    // stored.
    w.txtMinRange->setText(QStringLiteral("60"));
    EXPECT_EQ(dialogs.warnings, QStringList{kNearWarning});
    EXPECT_EQ(w.st.MinDistance, 60.0);

    // While the farthest text does not convert, the last applied value stands.
    dialogs.warnings.clear();
    // "1.2." does not convert, so it shows an error that is cleared here, and the applied farthest
    // stays 40.
    w.txtMaxRange->setText(QStringLiteral("1.2."));
    dialogs.errors.clear();
    // The nearest check sees 30 below 40, so no warning appears. The settings run then stops at
    // the farthest conversion before reaching the nearest step, so the nearest stays 60.
    w.txtMinRange->setText(QStringLiteral("30"));
    EXPECT_TRUE(dialogs.warnings.isEmpty()) << "30 lies below the applied 40";
    EXPECT_EQ(dialogs.errors, QStringList{"'1.2.' is not a valid floating point value"});
    EXPECT_EQ(w.st.MaxDistance, 40.0);
    EXPECT_EQ(w.st.MinDistance, 60.0);
}

TEST_F(ConsoleSettingsChange, TextThatDoesNotConvertShowsTheErrorAndAppliesNothing)
{
    TfrmMain& w = *window;
    const ConsoleState before = w.st;
    // Both distance edits share the floating point message. Each one is set back to its own old
    // text after its case, so the next case starts from a state that converts.
    const std::pair<KeyFilterEdit* TfrmMain::*, const char*> cases[] = {
        {&TfrmMain::txtMaxRange, "'1.2.3' is not a valid floating point value"},
        {&TfrmMain::txtMinRange, "'1.2.3' is not a valid floating point value"},
    };
    for (const auto& [edit, message] : cases) {
        const QString original = (w.*edit)->text();
        dialogs.errors.clear();
        (w.*edit)->setText(QStringLiteral("1.2.3"));
        EXPECT_EQ(dialogs.errors, QStringList{message});
        EXPECT_TRUE(dialogs.warnings.isEmpty());
        EXPECT_EQ(w.st.MaxDistance, before.MaxDistance);
        EXPECT_EQ(w.st.MinDistance, before.MinDistance);
        EXPECT_EQ((w.*edit)->text(), "1.2.3");
        (w.*edit)->setText(original);
    }
    dialogs.errors.clear();
    // 2147483648 is one more than the largest 32-bit int, so the integer conversion fails and the
    // count keeps 10.
    w.txtTriggerCounter->setText(QStringLiteral("2147483648"));
    EXPECT_EQ(dialogs.errors, QStringList{"'2147483648' is not a valid integer value"});
    EXPECT_EQ(w.st.TriggerCount, 10);
}

TEST_F(ConsoleSettingsChange, AnEmptiedEditBecomesZeroThroughANestedRun)
{
    TfrmMain& w = *window;
    // An emptied edit has its text set to "0", and that change runs the settings a second time
    // inside the first run. Both runs see a count of 0, so the count warning appears twice.
    w.txtTriggerCounter->setText(QString());
    EXPECT_EQ(w.txtTriggerCounter->text(), "0");
    EXPECT_EQ(dialogs.warnings, (QStringList{kCountWarning, kCountWarning}));
    EXPECT_EQ(w.st.TriggerCount, 0);

    dialogs.warnings.clear();
    // A farthest value of 0 is within 120, so neither the nested run nor the outer run warns.
    w.txtMaxRange->setText(QString());
    EXPECT_EQ(w.txtMaxRange->text(), "0");
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_EQ(w.st.MaxDistance, 0.0);

    // The nearest distance 0 now equals the farthest: the nested run and the outer run each warn.
    w.txtMinRange->setText(QStringLiteral("5"));
    // Setting 5 first, with the farthest at 0, gives a warning of its own, so the list is cleared
    // before the empty text is entered.
    dialogs.warnings.clear();
    w.txtMinRange->setText(QString());
    EXPECT_EQ(w.txtMinRange->text(), "0");
    EXPECT_EQ(dialogs.warnings, (QStringList{kNearWarning, kNearWarning}));
    EXPECT_EQ(w.st.MinDistance, 0.0);
}

TEST_F(ConsoleSettingsChange, KeyFiltersDropRefusedCharactersWithAWarning)
{
    TfrmMain& w = *window;
    struct {
        KeyFilterEdit* edit;
        QString typed;
        QString shown;
        int warnings;
    } const cases[] = {
        {w.txtMaxRange, QStringLiteral("1a2.5"), QStringLiteral("12.5"), 1},
        {w.txtMinRange, QStringLiteral("1.2.3"), QStringLiteral("1.2.3"), 0},
        {w.txtMinRange, QStringLiteral("-7 e"), QStringLiteral("7"), 3},
        {w.txtTriggerCounter, QStringLiteral("3.4"), QStringLiteral("34"), 1},
        {w.txtTriggerCounter, QStringLiteral("距5"), QStringLiteral("5"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        c.edit->setText(QStringLiteral("0"));
        // Selecting the "0" makes the first accepted character replace it, so the shown text is
        // only what the filter let through.
        c.edit->selectAll();  // the first accepted character replaces the text
        dialogs.warnings.clear();
        dialogs.errors.clear();
        Type(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.shown);
        EXPECT_EQ(dialogs.warnings.count(kDigitWarning), c.warnings);
    }
    // Backspace, navigation and the digits never show a box.
    dialogs.warnings.clear();
    KeyFilterEdit* edit = w.txtTriggerCounter;
    edit->setText(QStringLiteral("123"));
    // Home then Right puts the cursor after the '1', so Backspace removes that '1' and leaves
    // "23". End followed by '9' then gives "239", which is applied as the count.
    PressKey(edit, Qt::Key_Home);
    PressKey(edit, Qt::Key_Right);
    PressKey(edit, Qt::Key_Backspace, QStringLiteral("\b"));
    PressKey(edit, Qt::Key_End);
    Type(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->text(), "239");
    EXPECT_EQ(w.st.TriggerCount, 239);
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

TEST_F(ConsoleSettingsChange, UnchangedValuesRaiseNoEvent)
{
    TfrmMain& w = *window;
    dialogs.warnings.clear();
    // 150 is above 120, so it gives exactly one warning.
    w.txtMaxRange->setText(QStringLiteral("150"));
    ASSERT_EQ(dialogs.warnings.size(), 1);
    // Setting the same text, the same spin value and the same check state raises no change. The
    // count stays at one, because the repeated text does not run the range check again.
    w.txtMaxRange->setText(QStringLiteral("150"));
    w.MaxY->setValue(w.MaxY->value());
    w.chkSound->setChecked(w.chkSound->isChecked());
    EXPECT_EQ(dialogs.warnings.size(), 1);
}
