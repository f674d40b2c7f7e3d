/*
 * Checks that PacedLabels holds each label's new text until a frame of the FramePacer, then shows
 * only the newest one. A text set after a quiet spell shows on the next pass of the event loop,
 * and a burst changes the label at most once per interval and ends on its last text. Later tests
 * give the pacer a 10 000 ms interval, so frames come only from runNow(). Show fixes the font and
 * size, so a label's pixels can be compared with a standard label's.
 */
#include "ranging/framepacer.h"
#include "ranging/pacedlabels.h"
#include "support/labelpixels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

void Show(QLabel& label)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(21);
    font.setBold(true);
    label.setFont(font);
    label.setAutoFillBackground(true);
    label.setFixedSize(160, 32);
    label.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&label));
}

TEST(PacedLabels, ALoneTextShowsAtOnceABurstOncePerFrameAndItsLastTextWhenItEnds)
{
    FramePacer pacer(nullptr, 40);
    PacedLabels labels(&pacer);
    QLabel label(QStringLiteral("start"));
    Show(label);
    QTest::qWait(60);  // far from any earlier frame
    labels.setText(&label, QStringLiteral("1.000m"));
    EXPECT_EQ(label.text(), QStringLiteral("start")) << "shown after the event that set it";
    QCoreApplication::processEvents();
    EXPECT_EQ(label.text(), QStringLiteral("1.000m"));

    // A burst right after that frame: the label changes once per frame at most.
    QElapsedTimer burst;
    burst.start();
    int changes = 0;
    QString shown = label.text();
    for (int i = 2; i <= 20; ++i) {
        labels.setText(&label, QStringLiteral("%1.000m").arg(i));
        QCoreApplication::processEvents();
        if (label.text() != shown) {
            ++changes;
            shown = label.text();
        }
    }
    // One change may come at once, then one per 40 ms elapsed, the interval given to the pacer; a
    // burst lasting 85 ms allows 3. Fewer than 19 changes shows that some texts were passed over.
    EXPECT_LE(changes, 1 + int(burst.elapsed() / 40));
    EXPECT_LT(changes, 19);
    // 150 ms spans several intervals, so the text still waiting, the last one set, gets its frame.
    QTest::qWait(150);
    EXPECT_EQ(label.text(), QStringLiteral("20.000m"));
}

// Until its frame a new text is not on screen, and assistive tools hear what is.
TEST(PacedLabels, PixelsAndAccessibleNameAreThoseOfTheShownText)
{
    FramePacer pacer(nullptr, 10'000);
    PacedLabels labels(&pacer);
    QLabel label(QStringLiteral("      "));
    Show(label);
    labels.setText(&label, QStringLiteral("12.345m"));
    pacer.runNow();
    labels.setText(&label, QStringLiteral("9.876m"));  // well inside the interval: waits
    QCoreApplication::processEvents();
    struct Case {
        const char* moment;
        QString shown;
    };
    for (const Case& c : {Case{"before the frame", QStringLiteral("12.345m")}, Case{"after it", QStringLiteral("9.876m")}}) {
        EXPECT_EQ(label.text(), c.shown) << c.moment;
        EXPECT_EQ(OnScreen(label), StandardLabelImage(label, c.shown)) << c.moment;
        // Rules out an empty label, so the match above can't come from nothing being painted.
        EXPECT_NE(OnScreen(label), StandardLabelImage(label, QString())) << c.moment;
        EXPECT_EQ(AccessibleName(&label), c.shown) << c.moment;
        pacer.runNow();
    }
}

TEST(PacedLabels, TheNewestTextWinsAndAHiddenLabelShowsItWhenShown)
{
    FramePacer pacer(nullptr, 10'000);
    PacedLabels labels(&pacer);
    QLabel reading;
    QLabel large;  // hidden
    auto gone = std::make_unique<QLabel>();
    labels.setText(&reading, QStringLiteral("1.500m"));
    labels.setText(&large, QStringLiteral("1.500m"));
    labels.setText(gone.get(), QStringLiteral("1.500m"));
    labels.setText(&reading, QString());  // a clear after a reading that waits for its frame
    gone.reset();                         // a label may go before the frame
    // One frame settles all three labels: the clear wins over the reading, the hidden label takes
    // its text anyway, and the destroyed label is passed over.
    pacer.runNow();
    EXPECT_EQ(reading.text(), QString());
    EXPECT_EQ(large.text(), QStringLiteral("1.500m"));
    Show(large);
    EXPECT_EQ(OnScreen(large), StandardLabelImage(large, QStringLiteral("1.500m")));
}

}  // namespace
