// The value labels as a user and an assistive tool find them: each shows on screen, and reports,
// what the window last gave it, whichever way it was given.
#include "common/profilefile.h"
#include "common/widgets.h"
#include "ranging/consolewidgets.h"
#include "ranging/mainwindow.h"
#include "support/labelpixels.h"
#include "console_window_fixture.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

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

}  // namespace
