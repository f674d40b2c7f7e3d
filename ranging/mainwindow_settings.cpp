// Start-up and close of the console window, and the settings it keeps in its controls.
#include "ranging/mainwindow.h"

#include "common/conversions.h"
#include "common/errorguard.h"
#include "common/profilefile.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/reading.h"
#include "ranging/stepchart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

namespace {

const QString kForm = QStringLiteral("Form");
const QString kParameter = QStringLiteral("Parameter");

constexpr int kStartupZeroPoints = 500;

// Only the ten ASCII digits and three control codes pass; the key handlers below refuse every
// other key.
bool IsNumericKey(unsigned char key)
{
    return key == 8 || key == 13 || key == 127 || (key >= '0' && key <= '9');
}

// A window whose stored rectangle meets no screen at all could never be reached by the user: it is
// brought onto the primary screen, keeping its size.
QPoint PositionOnSomeScreen(const QRect& frame)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->availableGeometry().intersects(frame)) return frame.topLeft();
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return frame.topLeft();
    const QRect area = primary->availableGeometry();
    // The frame is clamped into the primary area: with an area of 0..1919 and a frame at left 3000
    // that is 800 wide, the result is min(3000, 1120) = 1120. A frame wider than the area starts
    // at the area's left edge.
    const int left = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    return {left, top};
}

}  // namespace

void TfrmMain::FormShow()
{
    bool shown = false;
    try {
        ProfileFile ini(m_services.settingsPath);

        // Any non-zero stored state maximises the window and the stored rectangle is not read.
        // shown is set because showMaximized has already made the window visible.
        if (ini.readInteger(kForm, QStringLiteral("WindowState"), 0) != 0) {
            showMaximized();
            shown = true;
        } else {
            setWindowState(Qt::WindowNoState);
            const int width = ini.readInteger(kForm, QStringLiteral("Width"), 500);
            const int height = ini.readInteger(kForm, QStringLiteral("Height"), 300);
            const int left = ini.readInteger(kForm, QStringLiteral("Left"), 300);
            const int top = ini.readInteger(kForm, QStringLiteral("Top"), 300);
            resize(width, height);
            // The rectangle uses the size that resize actually gave, so the screen test and the
            // clamping work with the window's real size.
            move(PositionOnSomeScreen(QRect(left, top, this->width(), this->height())));
        }

        setWindowTitle(QString::fromUtf8(kConsoleCaption));
        StatusBar->setPanelText(3, windowTitle());

        // Each load that changes what a control shows runs that control's handler at once.
        cmbLength->setCurrentText(ini.readString(kParameter, QStringLiteral("Unit"), QStringLiteral("Meter")));
        cmbDataFormat->setCurrentText(
            ini.readString(kParameter, QStringLiteral("Data Format"), QStringLiteral("DD.DDD")));
        MaxY->setValue(ini.readInteger(kParameter, QStringLiteral("Max Y"), 100));
        chkChart->setChecked(ini.readBool(kParameter, QStringLiteral("Chart"), true));
        chkGuard->setChecked(ini.readBool(kParameter, QStringLiteral("Guard"), false));
        chkSound->setChecked(ini.readBool(kParameter, QStringLiteral("Sound"), true));
        txtMaxRange->setText(ini.readString(kParameter, QStringLiteral("MaxRange"), QStringLiteral("100")));
        txtMinRange->setText(ini.readString(kParameter, QStringLiteral("MinRange"), QStringLiteral("0")));
        txtTriggerCounter->setText(
            ini.readString(kParameter, QStringLiteral("Trigger Counter"), QStringLiteral("10")));
        // The index becomes st.PlotMode, which PointFor reads as 0, 1 or 2; any other index adds
        // no point.
        rdoDataType->setItemIndex(ini.readInteger(kParameter, QStringLiteral("DataType"), 0));
        const QString storedPort = ini.readString(kParameter, QStringLiteral("ComNum"), QStringLiteral("0"));
        // This value is read using the window's decimal separator. FormClose writes neither
        // FixData nor ComNum, so the file keeps whatever it holds for both.
        st.DistanceOffset = ini.readFloat(kParameter, QStringLiteral("FixData"), 0.0, m_decimalSeparator);

        // Closed meanwhile (from a box of the settings pass or inside a reply wait): the close
        // sequence has run, nothing more to start.
        if (m_closing) return;
        FindModule(storedPort);
        if (m_closing) return;

        // Every control is copied into st once after all the loads, so st holds the loaded values
        // even for controls whose handlers did not run.
        ApplySettings();
        // The session counters start from zero here; this is the only place in this file where
        // MeasureCommand is set.
        st.MeasureCount = 0;
        st.ElapsedTotal = 0.0;
        st.AbnormalCount = 0;
        st.MeasureCommand = "D";

        imgLogo->setParent(StatusBar);
        imgLogo->show();

        // addValue puts each point at the current point count, so this gives 500 zero values at x
        // 0 to 499 labelled 1 to 500.
        for (int i = 1; i <= kStartupZeroPoints; ++i) Chart1->addValue(0.0, QString::number(i));
    } catch (const std::exception& e) {
        // A std::exception thrown by the file, a handler or the chart is reported, and the window
        // is still shown below unless it has closed.
        m_services.dialogs.error(this, ExceptionText(e));
    }
    // This is reached after the try block or a caught error, but the early returns above skip it,
    // so a closed window is never shown.
    if (!shown && !m_closing) show();
}

bool TfrmMain::FormClose()
{
    // A settings file that cannot be written must not keep the user from leaving: report it once,
    // close the port and let the window go.
    try {
        ProfileFile ini(m_services.settingsPath);
        if (isMaximized()) {
            // Only the state is written, so the normal-size rectangle from an earlier close stays
            // in the file and is used when the window is next restored.
            ini.writeInteger(kForm, QStringLiteral("WindowState"), 1);
        } else {
            ini.writeInteger(kForm, QStringLiteral("Width"), width());
            ini.writeInteger(kForm, QStringLiteral("Height"), height());
            ini.writeInteger(kForm, QStringLiteral("Left"), x());
            ini.writeInteger(kForm, QStringLiteral("Top"), y());
            ini.writeInteger(kForm, QStringLiteral("WindowState"), 0);
        }
        ini.writeString(kParameter, QStringLiteral("Unit"), cmbLength->currentText());
        ini.writeString(kParameter, QStringLiteral("Data Format"), cmbDataFormat->currentText());
        ini.writeInteger(kParameter, QStringLiteral("Max Y"), MaxY->value());
        ini.writeInteger(kParameter, QStringLiteral("DataType"), rdoDataType->itemIndex());
        ini.writeBool(kParameter, QStringLiteral("Chart"), chkChart->isChecked());
        ini.writeBool(kParameter, QStringLiteral("Guard"), chkGuard->isChecked());
        ini.writeBool(kParameter, QStringLiteral("Sound"), chkSound->isChecked());
        ini.writeString(kParameter, QStringLiteral("MaxRange"), txtMaxRange->text());
        ini.writeString(kParameter, QStringLiteral("MinRange"), txtMinRange->text());
        ini.writeString(kParameter, QStringLiteral("Trigger Counter"), txtTriggerCounter->text());
    } catch (const ProfileWriteError& e) {
        m_services.dialogs.error(this, ExceptionText(e));
    }
    // The port is closed even when writing failed. Exceptions other than ProfileWriteError are not
    // caught and leave before this line.
    if (m_services.port.isOpen()) m_services.port.setOpen(false);
    // The shown code never refuses to close.
    return true;
}

void TfrmMain::ApplySettings()
{
    const QString unit = cmbLength->currentText();
    // The comparison is on the exact text; any other text, including the default "Meter", gives
    // the metre factor 1.
    if (unit == QStringLiteral("英尺"))
        st.UnitFactor = kFeetPerMetre;
    else if (unit == QStringLiteral("毫米"))
        st.UnitFactor = kMillimetresPerMetre;
    else
        st.UnitFactor = 1.0;
    st.LogFormat = cmbDataFormat->currentText();
    st.ChartOn = chkChart->isChecked();
    st.GuardOn = chkGuard->isChecked();
    st.SoundOn = chkSound->isChecked();
    // A text that does not convert ends the run here; what was copied before it stays copied.
    st.MaxDistance = StrToFloat(txtMaxRange->text(), m_decimalSeparator);
    st.MinDistance = StrToFloat(txtMinRange->text(), m_decimalSeparator);
    st.TriggerCount = StrToInt(txtTriggerCounter->text());
    st.PlotMode = rdoDataType->itemIndex();
    st.ChartMaxY = MaxY->value();
    // setLeftMaximum throws AxisError when the value is below the left axis minimum, and nothing
    // after it then runs.
    Chart1->setLeftMaximum(double(st.ChartMaxY));
    // A hidden chart asks for no frames; its showEvent draws whatever changed while it was hidden.
    Chart1->setVisible(st.ChartOn);
}

void TfrmMain::cmbLengthChange()
{
    ApplySettings();
}

void TfrmMain::chkGuardClick()
{
    ApplySettings();
}

void TfrmMain::txtMaxRangeChange()
{
    if (txtMaxRange->text().isEmpty()) txtMaxRange->setText(QStringLiteral("0"));  // runs this handler again
    // The limit of 120 is written out here and has the same value as kModuleFarthestMetres. The
    // warning does not stop ApplySettings from taking the value.
    const double value = StrToFloat(txtMaxRange->text(), m_decimalSeparator);
    if (value > 120.0) m_services.dialogs.warning(this, QStringLiteral("最远距离不要大于120！"));
    ApplySettings();
}

void TfrmMain::txtMinRangeChange()
{
    if (txtMinRange->text().isEmpty()) txtMinRange->setText(QStringLiteral("0"));
    const double value = StrToFloat(txtMinRange->text(), m_decimalSeparator);
    // The message asks for a nearest distance below the farthest, so equal distances are warned of too.
    if (value >= st.MaxDistance) m_services.dialogs.warning(this, QStringLiteral("最近距离请小于最远距离！"));
    ApplySettings();
}

void TfrmMain::txtTriggerCounterChange()
{
    if (txtTriggerCounter->text().isEmpty()) txtTriggerCounter->setText(QStringLiteral("0"));
    const int count = StrToInt(txtTriggerCounter->text());
    // "more than 1 and less than 1000", as the message says.
    if (count <= 1 || count >= 1000)
        m_services.dialogs.warning(this, QStringLiteral("监测连续异常数据的次数需大于1并且小于1000！"));
    ApplySettings();
}

void TfrmMain::txtMaxRangeKeyPress(char& Key)
{
    const auto key = static_cast<unsigned char>(Key);
    // A '.' passes here but not in the trigger counter, because a range may be fractional while a
    // count is whole.
    if (IsNumericKey(key) || key == '.') return;
    // Zeroing Key in place marks the key as refused for the caller that passed it.
    Key = 0;
    m_services.dialogs.warning(this, QStringLiteral("请输入正确的数字！"));
}

void TfrmMain::txtTriggerCounterKeyPress(char& Key)
{
    const auto key = static_cast<unsigned char>(Key);
    if (IsNumericKey(key)) return;
    Key = 0;
    m_services.dialogs.warning(this, QStringLiteral("请输入正确的数字！"));
}
