// The value labels as a user and an assistive tool find them: each shows on screen, and reports,
// what the window last gave it, whichever way it was given, and a reading of every distance the
// module measures shows whole in every unit.
#include "common/profilefile.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/mainwindow.h"
#include "support/labelpixels.h"
#include "console_window_fixture.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <vector>

namespace {

class ConsoleLabels : public ConsoleWindowTest {
protected:
    // A normal start at the form's size with a module on Com1; the status request is out.
    TfrmMain& begin()
    {
        ProfileFile ini(settingsPath);
        ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Width"), 1276);
        ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Height"), 719);
        ini.writeString(QStringLiteral("Parameter"), QStringLiteral("ComNum"), QStringLiteral("Com1"));
        probe.present = {QStringLiteral("Com1")};
        port.waitDefault = true;
        port.sent.clear();
        start();
        window->Timer_WatchState->stop();  // ticks come from the tests
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(port.sent, "CS");
        return *window;
    }

    // A single measurement answered 0.25 s later.
    void measure(const QByteArray& distance)
    {
        window->btnOneDataClick();
        tick.now += 250;
        port.deliver("D: " + distance + "m\r\n");
    }

    // A reading that comes right after the one before: it waits for the next frame.
    void measureAgain(const QByteArray& distance) { port.deliver("D: " + distance + "m\r\n"); }

    QLabel* label(const std::string& name)
    {
        TfrmMain& w = *window;
        const std::pair<const char*, QLabel*> labels[] = {
            {"lblMeasure", static_cast<QLabel*>(w.lblMeasure)}, {"lblTime", w.lblTime}, {"lblPower", w.lblPower},
            {"lblTemp", w.lblTemp}, {"lblShowMessage", w.lblShowMessage}};
        for (const auto& [labelName, l] : labels)
            if (name == labelName) return l;
        ADD_FAILURE() << "no label " << name;
        return w.lblTime;
    }

    // On screen, to the label's own text and to assistive tools, the label shows `text`.
    static void expectShows(QLabel* label, const QString& text)
    {
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(AccessibleName(label), text);
        if (label->isVisible())
            EXPECT_EQ(OnScreen(*label), StandardLabelImage(*label, text));
    }
};

struct Shown {
    const char* label;
    const char* text;
};

struct LabelCase {
    const char* how;
    std::function<void(TfrmMain&)> act;
    std::vector<Shown> shown;
};

TEST_F(ConsoleLabels, EachLabelShowsAndReportsWhatTheWindowLastGaveIt)
{
    const std::vector<LabelCase> cases = {
        {"at start", [](TfrmMain&) {},
         {{"lblMeasure", "      "}, {"lblTime", "      "}, {"lblPower", "      "}, {"lblTemp", "      "},
          {"lblShowMessage", ""}}},
        {"status reply after discovery",
         [this](TfrmMain&) { port.deliver("S:25.5`C,3.3V\r\n"); },
         {{"lblTemp", "25.5"}, {"lblPower", "3.3"}, {"lblMeasure", "      "}}},
        {"status reply after 刷新状态",
         [this](TfrmMain& w) {
             port.deliver("S:25.5`C,3.3V\r\n");
             w.btnState->click();
             port.deliver("S:-12.5`C,12.1V\r\n");
         },
         {{"lblTemp", "-12.5"}, {"lblPower", "12.1"}}},
        {"a reading", [this](TfrmMain&) { measure("12.345"); },
         {{"lblMeasure", "12.345m"}, {"lblTime", "0.250s"}, {"lblShowMessage", "12.345m"}, {"lblTemp", "      "}}},
        {"readings in a burst",
         [this](TfrmMain&) {
             measure("12.345");
             measureAgain("9.876");
         },
         {{"lblMeasure", "9.876m"}, {"lblTime", "0.250s"}, {"lblShowMessage", "9.876m"}}},
        {"清空数据 after a reading",
         [this](TfrmMain& w) {
             measure("12.345");
             w.ToolButton3->click();
         },
         {{"lblMeasure", ""}, {"lblTime", ""}, {"lblShowMessage", "12.345m"}}},
        {"清空数据 while a reading waits for its frame",
         [this](TfrmMain& w) {
             measure("12.345");
             measureAgain("9.876");
             w.ToolButton3->click();
         },
         {{"lblMeasure", ""}, {"lblTime", ""}, {"lblShowMessage", "9.876m"}}},
        {"Image5 shows the large reading it kept while hidden",
         [this](TfrmMain& w) {
             measure("12.345");
             QTest::mouseClick(w.Image5, Qt::LeftButton);
         },
         {{"lblShowMessage", "12.345m"}, {"lblMeasure", "12.345m"}}},
        {"the shown large reading takes the next reading",
         [this](TfrmMain& w) {
             QTest::mouseClick(w.lblMeasure, Qt::LeftButton);
             measure("12.345");
             measureAgain("1.5");
         },
         {{"lblShowMessage", "1.500m"}, {"lblMeasure", "1.500m"}}},
        {"hidden, a reading, shown again",
         [this](TfrmMain& w) {
             measure("12.345");
             QTest::mouseClick(w.Image5, Qt::LeftButton);
             QTest::mouseClick(w.lblMeasure, Qt::LeftButton);
             measure("3.25");
             QTest::mouseClick(w.Image5, Qt::LeftButton);
         },
         {{"lblShowMessage", "3.250m"}, {"lblMeasure", "3.250m"}}},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.how);
        TfrmMain& w = begin();
        c.act(w);
        // Before its frame a label may still show an earlier text, but never one it does not draw
        // or report. (Pending layouts and the paints they cause run here; the frames' timers do not.)
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents();
        for (QLabel* l : {static_cast<QLabel*>(w.lblMeasure), w.lblTime, w.lblShowMessage})
            expectShows(l, l->text());
        waitForFrames();
        for (const Shown& s : c.shown) {
            SCOPED_TRACE(s.label);
            expectShows(label(s.label), QString::fromUtf8(s.text));
        }
    }
}

// The latest reading shows whole in the reading panel for every distance the module measures, in
// every unit, and so does every reply time the millisecond stamps can give.
TEST_F(ConsoleLabels, TheLongestReadingsAndReplyTimesShowWhole)
{
    struct Case {
        const char* unit;
        QByteArray distance;
        const char* reading;
        qint64 sendTick;
        qint64 replyTick;
        const char* replyTime;
    };
    const Case cases[] = {
        {"米", "99.999", "99.999m", 1000, 1025, "0.025s"},
        {"米", "120.000", "120.000m", 0, 0xFFFFFFFF, "4294967.295s"},
        {"英尺", "99.999", "328.081ft", 0xFFFFFFFF, 0, "-4294967.295s"},
        {"英尺", "120.000", "393.701ft", 1000, 2000, "1.000s"},
        {"毫米", "99.999", "99999.000mm", 1000, 1250, "0.250s"},
        {"毫米", "120.000", "120000.000mm", 1000, 1250, "0.250s"},
        {"毫米", "108.888", "108888.000mm", 1000, 1250, "0.250s"},
    };
    TfrmMain& w = begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + c.reading);
        w.cmbLength->setCurrentText(QString::fromUtf8(c.unit));
        w.cmbLengthChange();
        w.st.SendTick = c.sendTick;
        tick.now = c.replyTick;
        port.deliver("D: " + c.distance + "m\r\n");
        waitForFrames();
        struct Value {
            QLabel* label;
            QString text;
        };
        for (const Value& v : {Value{w.lblMeasure, QString::fromUtf8(c.reading)}, Value{w.lblTime, QString::fromLatin1(c.replyTime)}}) {
            expectShows(v.label, v.text);
            ASSERT_TRUE(v.label->isVisible());
            const QRect inPanel(v.label->mapTo(w.Panel4, QPoint(0, 0)), v.label->size());
            EXPECT_TRUE(w.Panel4->rect().contains(inPanel));
            const QFontMetrics metrics(v.label->font());
            EXPECT_LE(metrics.horizontalAdvance(v.text), v.label->contentsRect().width());
            EXPECT_LE(metrics.boundingRect(v.text).right(), v.label->contentsRect().right());
            // The last character is drawn to its right edge.
            const QImage shown = OnScreen(*v.label);
            const QColor background = v.label->palette().color(v.label->backgroundRole());
            const auto inked = [&](int from, int to) {
                int count = 0;
                for (int x = from; x <= to; ++x)
                    for (int y = 0; y < shown.height(); ++y)
                        if (shown.pixelColor(x, y) != background) ++count;
                return count;
            };
            const int inkRight = metrics.boundingRect(v.text).right();
            ASSERT_LT(inkRight, shown.width());
            EXPECT_GT(inked(metrics.horizontalAdvance(v.text.chopped(1)), inkRight), 10);
            EXPECT_GT(inked(inkRight - 2, inkRight), 0);
        }
    }
    // The panel sits whole in the tool bar at the form's size.
    EXPECT_TRUE(w.Panel4->isVisible());
    EXPECT_LE(w.Panel4->mapTo(w.ToolBar1, QPoint(w.Panel4->width(), 0)).x(), w.ToolBar1->width());
}

}  // namespace
