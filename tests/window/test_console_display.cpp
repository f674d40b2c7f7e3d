// Plot mode, "清空数据", "保存数据", the logo in the status bar and the large reading.
#include "console_window_fixture.h"

#include "common/gbk.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/logview.h"
#include "ranging/stepchart.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace {

// Delivers a left press and then a release at the widget's centre with sendEvent, so the click is
// handled before Click returns and the next assertion sees its effect; the release carries no held
// buttons, as a real release does.
void Click(QWidget* target)
{
    // Centre in the widget's own coordinates, e.g. (50, 15) for a 100 by 30 label; mapToGlobal
    // gives the screen point that both events also carry.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(target, &release);
}

// Lets the log show what it gathered, as it does once per screen frame.
void Settle()
{
    // A local event loop that a 50 ms single shot quits lets timers fire, which a single
    // processEvents call would not wait for.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

// An absent or unreadable file yields the marker text instead of an empty array, so the empty-log
// case, which expects no bytes at all, still tells a missing file apart.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class ConsoleDisplay : public ConsoleWindowTest {
protected:
    // Every display test begins with a started window: created, its show sequence run and pending
    // events processed.
    void SetUp() override { start(); }

    // Readings as the module sends them, each answered 0.25 s after the single measurement.
    void measure(int count, const QByteArray& distance = "1.500")
    {
        // Each round clicks the single measurement, moves the fake tick 250 ms on and delivers the
        // reply, so every reading has a reply time of 0.250 s and the count rises by one per
        // round.
        for (int i = 0; i < count; ++i) {
            window->btnOneDataClick();
            tick.now += 250;
            port.deliver("D: " + distance + "m\r\n");
        }
    }
};

TEST_F(ConsoleDisplay, PlotModeChangeEmptiesTheChartAndRestartsTheCountOnly)
{
    TfrmMain& w = *window;
    // A count suffix in the log format makes each entry end with its number, which the last check
    // reads as "1.500m(1) "; cmbLengthChange makes the window take up the new format.
    w.cmbDataFormat->setCurrentText(QStringLiteral("DD.DDD(NNNN)"));
    w.cmbLengthChange();
    w.txtMinRange->setText(QStringLiteral("5"));  // every reading lies outside: the run counts up
    w.txtTriggerCounter->setText(QStringLiteral("999"));
    // After 350 readings the count axis shows a 200-wide window ending at the newest count: 350 -
    // 200 = 150.
    measure(350);
    ASSERT_EQ(w.Chart1->bottomMinimum(), 150.0);
    ASSERT_EQ(w.Chart1->bottomMaximum(), 350.0);
    // The log and the abnormal count are kept here to show that the mode change leaves both
    // untouched.
    const QString log = w.memoContent->logText();
    const int abnormal = w.st.AbnormalCount;
    ASSERT_GT(abnormal, 0);

    // Choosing the item already selected changes nothing.
    const int points = w.Chart1->pointCount();
    // Index 0 is the plot mode already in force after start, so the chart and the count must stay
    // as they are.
    w.rdoDataType->setItemIndex(0);
    EXPECT_EQ(w.Chart1->pointCount(), points);
    EXPECT_EQ(w.st.MeasureCount, 350);

    // A real change resets the count and the elapsed total and empties the chart, yet the axis
    // keeps 150..350 until new readings move it.
    w.rdoDataType->setItemIndex(1);
    EXPECT_EQ(w.st.PlotMode, 1);
    EXPECT_EQ(w.st.MeasureCount, 0);
    EXPECT_EQ(w.st.ElapsedTotal, 0.0);
    EXPECT_EQ(w.Chart1->pointCount(), 0);
    EXPECT_EQ(w.Chart1->bottomMinimum(), 150.0);
    EXPECT_EQ(w.Chart1->bottomMaximum(), 350.0);
    EXPECT_EQ(w.memoContent->logText(), log);
    EXPECT_EQ(w.st.AbnormalCount, abnormal);

    // The count restarted, so the next log entry carries number 1.
    measure(1);
    EXPECT_TRUE(w.memoContent->logText().endsWith("1.500m(1) "));
}

TEST_F(ConsoleDisplay, ClearAfterAThousandReadingsResetsTheAxisMinimumFirst)
{
    TfrmMain& w = *window;
    // With the guard on and a maximum of 1, every 1.5 m reading is out of range, so the abnormal
    // count is non-zero before the clear resets it.
    w.chkGuard->setChecked(true);
    w.txtMaxRange->setText(QStringLiteral("1"));
    // 1000 readings put the axis at 1000 - 200 = 800 up to 1000.
    measure(1000);
    ASSERT_EQ(w.Chart1->bottomMinimum(), 800.0);
    ASSERT_EQ(w.Chart1->bottomMaximum(), 1000.0);
    // A message line and a shown large reading give the clear one thing to remove and one it must
    // keep.
    w.memoMessage->appendPlainText(QStringLiteral("line"));
    w.Image5Click();  // the large reading stays as it is
    const QString large = w.lblShowMessage->text();
    ASSERT_FALSE(large.isEmpty());
    // Errors left from the readings are dropped so that only the clear's own are checked.
    dialogs.errors.clear();

    w.ToolButton3->click();
    // The labels change with the next frames, so their texts are read only after waiting those
    // out.
    waitForFrames();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(" ").toStdString();
    // Going from 800..1000 back to 0..200 raised no error, by the check above, and the axis ends
    // at its start range.
    EXPECT_EQ(w.Chart1->bottomMinimum(), 0.0);
    EXPECT_EQ(w.Chart1->bottomMaximum(), 200.0);
    EXPECT_EQ(w.Chart1->pointCount(), 0);
    EXPECT_TRUE(w.memoContent->logText().isEmpty());
    EXPECT_TRUE(w.memoMessage->toPlainText().isEmpty());
    EXPECT_TRUE(w.lblMeasure->text().isEmpty());
    EXPECT_TRUE(w.lblTime->text().isEmpty());
    EXPECT_EQ(w.lblShowMessage->text(), large);
    EXPECT_EQ(w.st.MeasureCount, 0);
    EXPECT_EQ(w.st.ElapsedTotal, 0.0);
    EXPECT_EQ(w.st.AbnormalCount, 0);

    // After the clear the first reading is plotted at count 1, with its distance in metres as Y.
    measure(1);
    ASSERT_EQ(w.Chart1->pointCount(), 1);
    EXPECT_EQ(w.Chart1->point(0), QPointF(1.0, 1.5));
    EXPECT_EQ(w.st.MeasureCount, 1);
}

TEST_F(ConsoleDisplay, ClearRightAfterStartRemovesTheZeroPointsForGood)
{
    TfrmMain& w = *window;
    // Start-up fills the chart with 500 zero points; clearing at once removes them and restores
    // the 0..200 axis.
    ASSERT_EQ(w.Chart1->pointCount(), 500);
    w.ToolButton3Click();
    EXPECT_EQ(w.Chart1->pointCount(), 0);
    EXPECT_EQ(w.Chart1->bottomMinimum(), 0.0);
    EXPECT_EQ(w.Chart1->bottomMaximum(), 200.0);
}

class ConsoleSave : public ConsoleDisplay {
protected:
    // Targets lie in the temporary folder, which QTemporaryDir removes when the test ends.
    QString target(const QString& name) { return dir.filePath(name); }
    void save(const std::optional<QString>& answer)
    {
        // The answer is queued before the click, because the click asks the fake dialogs for a
        // file name straight away.
        dialogs.saveAnswers.push_back(answer);
        window->ToolButton7->click();
    }
};

TEST_F(ConsoleSave, DialogIsTheSaveAsDialogForTextFiles)
{
    // A dialog answered with no name records its request and shows no error; the first request
    // proposes no file name.
    save(std::nullopt);
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    const SaveDialogOptions& o = dialogs.saveRequests.front();
    EXPECT_EQ(o.title, QStringLiteral("保存为"));
    EXPECT_TRUE(o.filter.contains(QStringLiteral("文本文件(*.txt)")));
    EXPECT_EQ(o.defaultSuffix, "txt");
    EXPECT_TRUE(o.initialFileName.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(ConsoleSave, LogIsSavedByteForByteAsGbkText)
{
    // Each case names a way of filling the log and the exact bytes the saved file must then hold.
    struct {
        const char* name;
        std::function<void(LogView*)> fill;
        QByteArray bytes;
    } const cases[] = {
        {"empty", [](LogView*) {}, QByteArray()},
        {"three entries",
         [](LogView* log) {
             // Entries appended to the last line join with no separator of their own.
             for (const char* e : {"1.000m ", "2.500m ", "3.125m "}) log->appendToLastLine(QString::fromLatin1(e));
         },
         "1.000m 2.500m 3.125m "},
        {"typed line break",
         [](LogView* log) {
             log->appendToLastLine(QStringLiteral("1.000m "));
             // Settle lets the log show the appended text before the cursor is put at its end and
             // keys are typed there.
             Settle();
             log->setCursorPosition(log->logText().size());
             // An Enter typed into the log is saved as a carriage return and a line feed, as the
             // expected bytes show.
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {}, QStringLiteral("\r"));
             QApplication::sendEvent(log, &enter);
             QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, {}, QStringLiteral("x"));
             QApplication::sendEvent(log, &letter);
         },
         "1.000m \r\nx"},
        {"chinese",
         [](LogView* log) { log->appendToLastLine(QStringLiteral("距离 ")); },
         ToGbk(QStringLiteral("距离 "))},
        {"pasted characters that stand for kept bytes",
         [](LogView* log) {
             log->appendToLastLine(QStringLiteral("1.000m "));
             Settle();
             log->setCursorPosition(log->logText().size());
             // Each of the three pasted characters is written as one '?' in the saved file, by the
             // expected bytes below.
             QGuiApplication::clipboard()->setText(QString(QChar(0xF70A)) + QChar(0xF741) + QChar(0xF7FF) + "x");
             log->paste();
         },
         "1.000m ???x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared before each case so that the cases do not add up.
        window->ToolButton3Click();
        c.fill(window->memoContent);
        const QString before = window->memoContent->logText();
        // The file is named after the case with spaces turned to underscores: "three entries"
        // becomes three_entries.txt.
        const QString path = target(QStringLiteral("%1.txt").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        save(path);
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(" ").toStdString();
        EXPECT_EQ(FileBytes(path), c.bytes);
        // Saving leaves the log's text as it was.
        EXPECT_EQ(window->memoContent->logText(), before);
    }
}

TEST_F(ConsoleSave, ExistingFileIsReplacedWholeAndANameWithoutExtensionGetsTxt)
{
    const QString existing = target(QStringLiteral("old.txt"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 5000 bytes of old content: a 7-byte result shows the file is cut to the new length, not
        // overwritten at its front.
        file.write(QByteArray(5000, 'z'));
    }
    window->memoContent->appendToLastLine(QStringLiteral("1.000m "));
    save(existing);
    EXPECT_EQ(FileBytes(existing), "1.000m ");

    // A name without an extension is saved with .txt added, and no file under the bare name
    // appears.
    save(target(QStringLiteral("plain")));
    EXPECT_EQ(FileBytes(target(QStringLiteral("plain.txt"))), "1.000m ");
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("plain"))));
}

TEST_F(ConsoleSave, FileThatCannotBeCreatedShowsTheErrorAndKeepsLogAndOldFile)
{
    window->memoContent->appendToLastLine(QStringLiteral("1.000m "));
    QStringList paths = {QStringLiteral("/nonexistent-zelvor-folder/sub/log.txt")};
    // Permission bits decide, for root as well: a new file needs a folder that may be written.
    QDir(dir.path()).mkdir(QStringLiteral("locked"));
    // The owner may read and enter the folder but not write in it, so a new file cannot be created
    // there.
    QFile::setPermissions(target(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    paths << target(QStringLiteral("locked/log.txt"));
    // A read-only file is refused as well, and its content survives.
    const QString readOnly = target(QStringLiteral("readonly.txt"));
    {
        QFile file(readOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // With only the owner's read bit left, opening the file for writing is refused.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    paths << readOnly;

    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        dialogs.errors.clear();
        save(path);
        ASSERT_EQ(dialogs.errors.size(), 1);
        // The box starts with the path in native form in quotes, and some reason text must follow
        // it.
        const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(path));
        EXPECT_TRUE(dialogs.errors.front().startsWith(prefix)) << dialogs.errors.front().toStdString();
        EXPECT_GT(dialogs.errors.front().size(), prefix.size()) << "the reason follows";
        EXPECT_EQ(window->memoContent->logText(), "1.000m ");
    }
    // The refused read-only file still holds its old bytes, and the missing folder was not
    // created.
    EXPECT_EQ(FileBytes(readOnly), "old");
    EXPECT_FALSE(QFile::exists(paths.front()));
}

TEST_F(ConsoleSave, NextSaveProposesTheNameConfirmedLastAlsoAfterAFailure)
{
    const QString failing = QStringLiteral("/nonexistent-zelvor-folder/log.txt");
    // The name of the failed save is still proposed by the next dialog.
    save(failing);
    save(std::nullopt);
    ASSERT_EQ(dialogs.saveRequests.size(), 2);
    EXPECT_EQ(dialogs.saveRequests[1].initialFileName, failing);
}

TEST_F(ConsoleDisplay, ClicksOnThePictureOrTheReadingShowAndHideTheLargeReading)
{
    TfrmMain& w = *window;
    // The large reading starts hidden; clicks on the reading label and on the picture both toggle
    // it.
    ASSERT_TRUE(w.lblShowMessage->isHidden());
    const int logWidth = w.memoContent->width();
    Click(w.lblMeasure);
    EXPECT_FALSE(w.lblShowMessage->isHidden());
    EXPECT_TRUE(w.lblShowMessage->text().isEmpty()) << "no reading yet";
    Click(w.lblMeasure);
    EXPECT_TRUE(w.lblShowMessage->isHidden());
    Click(w.Image5);
    EXPECT_FALSE(w.lblShowMessage->isHidden());
    measure(1);
    QApplication::processEvents();
    EXPECT_FALSE(w.lblShowMessage->text().isEmpty());
    EXPECT_LT(w.memoContent->width(), logWidth) << "the large reading takes room from the log";
    Click(w.Image5);
    EXPECT_TRUE(w.lblShowMessage->isHidden());
}

TEST_F(ConsoleDisplay, LogoSitsInPanelZeroAndItsPlacementSettlesAfterTheFirstDraw)
{
    TfrmMain& w = *window;
    // One repaint of the status bar places the logo in panel 0: 26 pixels wide at the panel's top
    // left and as tall as the panel.
    w.StatusBar->repaint();
    const QRect rect = w.StatusBar->panelRect(0);
    EXPECT_EQ(w.imgLogo->parent(), w.StatusBar);
    EXPECT_EQ(w.imgLogo->width(), 26);
    EXPECT_EQ(w.imgLogo->pos(), rect.topLeft());
    EXPECT_EQ(w.imgLogo->height(), rect.height());

    // Counts move and resize events on the logo; returning false lets every event through
    // unchanged.
    struct Counter : QObject {
        int moves = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Move || e->type() == QEvent::Resize) ++moves;
            return false;
        }
    } counter;
    w.imgLogo->installEventFilter(&counter);
    // Further repaints must neither move nor resize a logo already placed.
    for (int i = 0; i < 3; ++i) w.StatusBar->repaint();
    QApplication::processEvents();
    EXPECT_EQ(counter.moves, 0);

    // Panels other than 0 move nothing.
    w.StatusBarDrawPanel(2, w.StatusBar->panelRect(2));
    EXPECT_EQ(w.imgLogo->pos(), rect.topLeft());
}

TEST_F(ConsoleDisplay, AClickOnTheStatusBarDoesNothing)
{
    TfrmMain& w = *window;
    // Panel texts 2 and 3 are compared before and after the click.
    const QString texts = w.StatusBar->panelText(2) + w.StatusBar->panelText(3);
    Click(w.StatusBar);
    EXPECT_EQ(w.StatusBar->panelText(2) + w.StatusBar->panelText(3), texts);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}
