// What the console has recorded and shows: plot mode, clearing, saving the log, the logo, the large
// reading.
#include "ranging/mainwindow.h"

#include "common/atomicfile.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/logfile.h"
#include "ranging/logview.h"
#include "ranging/pacedlabels.h"
#include "ranging/stepchart.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <stdexcept>

void TfrmMain::rdoDataTypeClick()
{
    const int index = rdoDataType->itemIndex();
    if (index == st.PlotMode) return;
    st.PlotMode = index;
    st.MeasureCount = 0;
    st.ElapsedTotal = 0.0;
    Chart1->clearSeries();
}

void TfrmMain::ToolButton3Click()
{
    memoContent->clearLog();
    memoMessage->clear();
    Chart1->clearSeries();
    // Minimum first: the maximum is never below 200, so 0 is always accepted, and then 200 is too.
    Chart1->setBottomMinimum(0.0);
    Chart1->setBottomMaximum(200.0);
    st.MeasureCount = 0;
    st.ElapsedTotal = 0.0;
    // In the readings' frames, so that no reading still waiting for one shows after the clear.
    m_readingLabels->setText(lblTime, QString());
    m_readingLabels->setText(lblMeasure, QString());
    st.AbnormalCount = 0;
}

void TfrmMain::ToolButton6Click()
{
    SaveDialogOptions options;
    options.title = QStringLiteral("保存为");
    options.filter = QStringLiteral("文本文件(*.txt)|*.txt");
    options.defaultSuffix = QStringLiteral("txt");
    options.initialFileName = m_lastSaveName;
    const std::optional<QString> chosen = m_services.dialogs.saveFileName(this, options);
    if (!chosen) return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(QLatin1Char('.'))) path += QStringLiteral(".txt");
    m_lastSaveName = path;

    try {
        WriteLogFile(path, memoContent->logText());
    } catch (const FileWriteError& e) {
        if (e.stage() == FileWriteError::Stage::Create) {
            const QString message = QStringLiteral("Cannot create file \"%1\". %2")
                                        .arg(QDir::toNativeSeparators(path), e.reason());
            throw std::runtime_error(message.toStdString());
        }
        throw std::runtime_error("Stream write error");
    }
}

void TfrmMain::StatusBarDrawPanel(int panel, const QRect& rect)
{
    // Until the show sequence has moved the logo into the bar it keeps its place on the window.
    if (panel != 0 || imgLogo->parentWidget() != StatusBar) return;
    // Only a real change moves the logo, so the panel's painting settles after the first placement.
    const QRect place(rect.left(), rect.top(), 26, rect.height());
    if (imgLogo->geometry() != place) imgLogo->setGeometry(place);
}

void TfrmMain::Image5Click()
{
    lblShowMessage->setVisible(lblShowMessage->isHidden());
}

void TfrmMain::StatusBarClick()
{
}
