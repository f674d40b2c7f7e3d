/*
 * Tests the program's platform layer: a title taken from the executable's path, the monotonic and
 * local clocks, the sound player's fallbacks, loading Qt's Chinese texts, converting file filters,
 * and the guards and message boxes that report exceptions. A modal dialog blocks the call that
 * opens it, so WhenModal starts a polling timer first. The timer finds the active modal widget,
 * records what it shows and closes it, which lets the blocking call return. The sound tests write
 * a short WAV into a temporary folder and point the PulseAudio client at a socket that does not
 * exist, so their results do not depend on the machine's audio. FakeDialogs collects error texts
 * in a list where only the reported text matters.
 */
#include "common/application.h"
#include "common/errorguard.h"
#include "common/platform.h"
#include "support/fakes.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ProgramTitle, FileNameWithoutFolderAndExtensionFirstLetterKept)
{
    struct Case {
        const char* path;
        const char* title;
    };
    // Both slash and backslash end a folder, and the name is cut at its first full stop. The first
    // letter keeps its case and every later letter is lowered, so "WL.Config.exe" gives "WL" and
    // then "Wl". ".hidden" leaves nothing before the stop.
    const Case cases[] = {
        {"/opt/tools/Pindrel", "Pindrel"},
        {"/opt/tools/PINDREL", "Pindrel"},
        {"C:\\Tools\\PINDREL.EXE", "Pindrel"},
        {"C:\\Tools\\pindrel.exe", "pindrel"},
        {"/opt/x.y/WL.Config.exe", "Wl"},   // from the first full stop on, folders aside
        {"/opt/tools/.hidden", ""},
        {"Pindrel", "Pindrel"},
        {"", ""},
        {"/opt/tools/ÄBC", "Äbc"},
        {"/opt/tools/无线Tool.exe", "无线tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ProgramTitleFromFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.title));
    }
}

TEST(ProgramTitle, ProgramFilePathIsTheRunningExecutable)
{
    const QFileInfo self(ProgramFilePath());
    EXPECT_TRUE(self.isAbsolute());
    EXPECT_TRUE(self.isExecutable());
}

TEST(MonotonicTick, NeverGoesBackAndFollowsTime)
{
    MonotonicTick tick;
    const qint64 first = tick.nowMs();
    EXPECT_GT(first, 0);  // 0 stands for "not stamped" in the console's state
    qint64 last = first;
    for (int i = 0; i < 1000; ++i) {
        const qint64 now = tick.nowMs();
        ASSERT_GE(now, last);
        last = now;
    }
    QThread::msleep(30);
    // One millisecond of slack below the 30 slept allows for whole-millisecond reads.
    EXPECT_GE(tick.nowMs() - first, 29);

    // Two sources agree: the count does not start anew with each object.
    MonotonicTick other;
    EXPECT_LE(std::abs(other.nowMs() - tick.nowMs()), 1000);
}

TEST(SystemClock, GivesLocalTime)
{
    SystemClock clock;
    const QDateTime now = clock.localNow();
    EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
    // Five seconds of slack keeps the comparison with currentDateTime from depending on machine
    // load.
    EXPECT_LE(std::abs(now.secsTo(QDateTime::currentDateTime())), 5);
}

// Builds a mono 16-bit PCM WAV in memory. The RIFF size is 36 header bytes plus the 4410 data
// bytes. The format chunk gives 22050 samples a second, 44100 bytes a second (22050 × 2) and 2
// bytes a frame. The 2205 samples are a tenth of a second of square wave, 25 samples at +3000 then
// 25 at -3000, which makes a 441 Hz tone.
QByteArray TinyWav()
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 samples = 2205;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(22050) << quint32(44100) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16((i % 50) < 25 ? 3000 : -3000);
    return data;
}

// Compared before and after a test to detect any box that was opened and left on screen.
QList<QWidget*> VisibleWindows()
{
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << w;
    return shown;
}

class SoundEffectPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // No sound server: the machine behaves as one without an audio device, wherever it runs.
        qputenv("PULSE_SERVER", "unix:/nonexistent/zelvor-test-pulse");
    }
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile wav(folder.filePath(QStringLiteral("Warn.wav")));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write(TinyWav());
    }
    // Ten rounds of at most 10 ms of events plus 5 ms of sleep, about 150 ms in all, give queued
    // play attempts and any box they might raise time to appear.
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }
    QTemporaryDir folder;
};

TEST_F(SoundEffectPlayerTest, MissingFilesAndAMissingDeviceShowNoBox)
{
    const auto before = VisibleWindows();
    {
        SoundEffectPlayer player(folder.path());
        // Covers a present file, two absent ones, a repeat, an empty name, and a name reaching
        // outside the folder.
        for (const char* name : {"Warn.wav", "Normal.wav", "Error.wav", "Warn.wav", "", "../Warn.wav"})
            player.play(QString::fromLatin1(name));
        settle();
    }
    EXPECT_EQ(VisibleWindows(), before);
}

TEST_F(SoundEffectPlayerTest, AMissingFilePlaysTheDefaultSoundInstead)
{
    struct Case {
        const char* name;
        bool defaultSound;
    };
    // Warn.wav is there; with no audio device it plays nothing, and still is no missing file.
    const Case cases[] = {{"Warn.wav", false}, {"Normal.wav", true}, {"Error.wav", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool played = false;
        // The callback records whether the default sound was played for this name.
        SoundEffectPlayer player(folder.path(), [&] { played = true; });
        player.play(QString::fromLatin1(c.name));
        EXPECT_EQ(played, c.defaultSound);
    }
}

TEST_F(SoundEffectPlayerTest, ProgramFolderIsTheDefault)
{
    SoundEffectPlayer player;
    player.play(QStringLiteral("Normal.wav"));  // copied next to the program, or absent: either is silent
    player.play(QStringLiteral("NoSuchSound.wav"));
    settle();
    // Passes if the plays and the event loop finish without crashing; nothing else is observable
    // here.
    SUCCEED();
}

TEST(QtChineseTexts, WithoutAReadableTranslationNothingIsInstalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("broken"));
    ASSERT_TRUE(QDir().mkpath(broken));
    QFile garbage(broken + QStringLiteral("/qtbase_zh_CN.qm"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a translation");
    garbage.close();

    // The folders are one that doesn't exist, one without the file, and one whose file is not a
    // translation; all three must return false.
    for (const QString& folder : {dir.filePath(QStringLiteral("missing")), dir.path(), broken}) {
        SCOPED_TRACE(folder.toStdString());
        QTranslator translator;
        EXPECT_FALSE(InstallQtChineseTexts(translator, folder));
        // A Qt button text still translates to its English original, which shows that no
        // translator was left installed.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    }
}

TEST(ErrorGuard, ExceptionTextIsTheUtf8Message)
{
    EXPECT_EQ(ExceptionText(std::runtime_error("'1.2.' is not a valid floating point value")),
              QStringLiteral("'1.2.' is not a valid floating point value"));
    // The Chinese message checks that the bytes of what() are read as UTF-8.
    EXPECT_EQ(ExceptionText(std::runtime_error("无线模块设置失败！")), QStringLiteral("无线模块设置失败！"));
}

TEST(ErrorGuard, RunGuardedShowsTheErrorAndGoesOn)
{
    FakeDialogs dialogs;
    int ran = 0;
    RunGuarded(dialogs, nullptr, [&] { ++ran; });
    EXPECT_TRUE(dialogs.errors.isEmpty());
    RunGuarded(dialogs, nullptr, [&] {
        ++ran;
        throw std::runtime_error("Floating point overflow");
    });
    // Anything else is caught too: nothing a handler throws may pass through Qt's own code.
    RunGuarded(dialogs, nullptr, [&] {
        ++ran;
        throw 42;
    });
    // All three lambdas ran, but only the two that threw reported an error, in order; a thrown int
    // becomes "Unknown exception".
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(dialogs.errors, QStringList({QStringLiteral("Floating point overflow"), QStringLiteral("Unknown exception")}));
}

TEST(GuardedApplication, DeliveryReportsWhatEscapesAndGoesOn)
{
    QStringList shown;
    const auto show = [&](const QString& text) { shown << text; };

    // Without an exception, DeliverGuarded returns the lambda's own result and reports nothing.
    EXPECT_TRUE(DeliverGuarded([] { return true; }, show));
    EXPECT_FALSE(DeliverGuarded([] { return false; }, show));
    EXPECT_TRUE(shown.isEmpty());

    // A thrown exception makes it return false and hands a text to show. For a non-standard
    // exception, only a non-empty text is required.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw std::runtime_error("'abc' is not a valid integer value"); }, show));
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw 42; }, show));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_FALSE(shown[1].isEmpty());
}

TEST(GuardedApplication, AnExceptionFromAClickHandlerReachesTheGuard)
{
    // The way notify() delivers: through Qt's own widget code, out of a connected handler.
    QPushButton button(QStringLiteral("设置模块"));
    button.resize(80, 30);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw std::runtime_error("'x' is not a valid integer value");
    });
    QStringList shown;
    const QPointF at(10, 10);
    // Each round of press then release makes one click, and each click throws, so the second round
    // runs after an exception has already crossed Qt's widget code.
    for (int round = 0; round < 2; ++round) {
        QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // The qualified call reaches the base class's event delivery, the same path that an
        // overriding notify() would wrap.
        DeliverGuarded([&] { return qApp->QApplication::notify(&button, &press); }, [&](const QString& t) { shown << t; });
        DeliverGuarded([&] { return qApp->QApplication::notify(&button, &release); }, [&](const QString& t) { shown << t; });
    }
    // The button still works after the first failure.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("'x' is not a valid integer value"),
                                  QStringLiteral("'x' is not a valid integer value")}));
}

TEST(FileFilter, WindowsFormBecomesQtForm)
{
    struct Case {
        const char* windows;
        const char* qt;
    };
    // Description and pattern pairs are split at "|". Each pair becomes "description (patterns)",
    // with ";" turned into spaces and pairs joined by ";;". A description that already carries the
    // pattern in parentheses gets no second copy, an empty description gets no leading space, and
    // a description with no pattern yields nothing.
    const Case cases[] = {
        {"文本文件(*.txt)|*.txt", "文本文件(*.txt)"},
        {"Text files|*.txt", "Text files (*.txt)"},
        {"Logs|*.txt;*.log|All|*.*", "Logs (*.txt *.log);;All (*.*)"},
        {"|*.txt", "(*.txt)"},
        {"", ""},
        {"dangling", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.windows)), QString::fromUtf8(c.qt));
    }
}

// Runs act on the next modal window once it is up, as a user facing it would.
void WhenModal(std::function<void(QWidget*)> act)
{
    // The timer lives on the heap because WhenModal returns before the dialog opens. It checks
    // every 5 ms and deletes itself through deleteLater once it has acted.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping first means act runs only once, even though the modal stays active while
            // act is running.
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start();
}

TEST(MessageBoxDialogs, WarningAndErrorBoxes)
{
    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };
    // Must be armed before each blocking call, because warning() and error() return only after the
    // timer clicks Ok.
    const auto look = [](Seen& seen) {
        WhenModal([&seen](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
            box->button(QMessageBox::Ok)->click();
        });
    };
    QWidget owner;
    owner.show();

    MessageBoxDialogs dialogs(QStringLiteral("Pindrel"));
    Seen warning, error;
    look(warning);
    dialogs.warning(&owner, QStringLiteral("请输入正确的数字！"));
    look(error);
    dialogs.error(&owner, QStringLiteral("'x' is not a valid integer value"));

    // The warning box has a fixed caption, while the error box takes the caption given to the
    // constructor.
    EXPECT_EQ(warning.caption, QStringLiteral("系统提示"));
    EXPECT_EQ(warning.text, QStringLiteral("请输入正确的数字！"));
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(warning.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(error.caption, QStringLiteral("Pindrel"));
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.text, QStringLiteral("'x' is not a valid integer value"));

    // Without a caption of its own the error box takes the application's name.
    MessageBoxDialogs plain;
    look(error);
    plain.error(nullptr, QStringLiteral("boom"));
    EXPECT_EQ(error.caption, QGuiApplication::applicationDisplayName());
}

TEST(MessageBoxDialogs, SaveDialogTakesItsOptionsAndGivesTheFullPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MessageBoxDialogs dialogs;
    // Matched by the checks below: title, filter in Windows form, default suffix and initial file
    // name.
    const SaveDialogOptions options{QStringLiteral("保存为"), QStringLiteral("文本文件(*.txt)|*.txt"),
                                    QStringLiteral("txt"), QStringLiteral("readings")};
    struct Seen {
        QString title, suffix;
        QStringList filters, selected;
        bool native = true, confirms = false;
    } seen;

    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // Recorded before anything changes, so selected still holds the initial name from the
        // options.
        seen = {dialog->windowTitle(), dialog->defaultSuffix(), dialog->nameFilters(), dialog->selectedFiles(),
                !dialog->testOption(QFileDialog::DontUseNativeDialog),
                !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
        dialog->setDirectory(dir.path());
        // A name without a suffix checks that the default suffix is added, giving log.txt in the
        // temporary folder.
        dialog->selectFile(QStringLiteral("log"));
        static_cast<QDialog*>(dialog)->accept();  // public in QDialog, QFileDialog's own runs
    });
    const auto chosen = dialogs.saveFileName(nullptr, options);

    EXPECT_EQ(seen.title, QStringLiteral("保存为"));
    EXPECT_EQ(seen.suffix, QStringLiteral("txt"));
    EXPECT_EQ(seen.filters, QStringList{QStringLiteral("文本文件(*.txt)")});
    ASSERT_EQ(seen.selected.size(), 1);
    EXPECT_EQ(QFileInfo(seen.selected[0]).completeBaseName(), QStringLiteral("readings"));
    // The dialog must be Qt's own rather than the platform's, and it must ask before overwriting a
    // file.
    EXPECT_FALSE(seen.native);
    EXPECT_TRUE(seen.confirms);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QFileInfo(*chosen).absoluteFilePath(), QDir(dir.path()).filePath(QStringLiteral("log.txt")));
    EXPECT_TRUE(QFileInfo(*chosen).isAbsolute());

    // A rejected dialog gives an empty optional, not a path.
    WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(dialogs.saveFileName(nullptr, options).has_value());
}

} // namespace
