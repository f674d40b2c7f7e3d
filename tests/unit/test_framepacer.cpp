#include "ranging/framepacer.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Frames : QObject {
    explicit Frames(FramePacer& pacer)
    {
        connect(&pacer, &FramePacer::frame, this, [this] { ++count; });
    }
    int count = 0;
};

TEST(FramePacer, AFrameAfterAPauseRunsInTheNextTurn)
{
    FramePacer pacer(nullptr, 30);
    Frames frames(pacer);
    pacer.request();
    EXPECT_EQ(frames.count, 0);  // not inside the event that asked
    QCoreApplication::processEvents();
    EXPECT_EQ(frames.count, 1);
    EXPECT_FALSE(pacer.isPending());
}

// While requests come faster than the interval, frames ride on the first request after it: none
// runs on its own in between, and when the requests stop a last frame still shows what changed.
TEST(FramePacer, FramesRideOnRequestsAndALastOneFollowsWhenTheyStop)
{
    FramePacer pacer(nullptr, 40);
    Frames frames(pacer);
    pacer.request();
    QCoreApplication::processEvents();
    ASSERT_EQ(frames.count, 1);
    // Requests every 10 ms for 100 ms.
    QElapsedTimer clock;
    clock.start();
    int framesBetweenRequests = 0;
    while (clock.elapsed() < 100) {
        const int before = frames.count;
        QTest::qWait(10);
        framesBetweenRequests += frames.count - before;  // a frame that ran by itself
        pacer.request();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(framesBetweenRequests, 0);
    EXPECT_GE(frames.count, 2);
    EXPECT_LE(frames.count, 1 + int(clock.elapsed() / 40) + 1);
    // A change just after a frame: no more requests come, the fallback shows it.
    const int before = frames.count;
    pacer.requestIn(0);
    QTest::qWait(200);
    EXPECT_EQ(frames.count, before + 1);
}

// A reading's handler runs the due frame itself, painting included, once it has sent its command.
TEST(FramePacer, RunIfDueRunsADueFrameAndPaintsAtOnce)
{
    FramePacer pacer(nullptr, 30);
    struct Painted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } widget;
    widget.resize(50, 20);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QTest::qWait(50);
    QObject::connect(&pacer, &FramePacer::frame, &widget, [&] { widget.update(); });
    const int before = widget.paints;
    pacer.runIfDue();  // nothing asked for: nothing runs
    EXPECT_EQ(widget.paints, before);
    pacer.request();
    pacer.runIfDue();
    EXPECT_EQ(widget.paints, before + 1);
    EXPECT_FALSE(pacer.isPending());
    pacer.request();  // too soon after that frame
    pacer.runIfDue();
    EXPECT_EQ(widget.paints, before + 1);
    EXPECT_TRUE(pacer.isPending());
}

TEST(FramePacer, RunNowRunsAWantedFrameWhateverTheInterval)
{
    FramePacer pacer(nullptr, 1000);
    Frames frames(pacer);
    pacer.runNow();  // nothing asked for
    EXPECT_EQ(frames.count, 0);
    pacer.request();
    pacer.runNow();
    pacer.request();  // well inside the interval
    pacer.runNow();
    EXPECT_EQ(frames.count, 2);
    EXPECT_FALSE(pacer.isPending());
}

// A slower view asked for a frame far ahead; a change wanted at once must not wait for that one.
TEST(FramePacer, AFrameWantedSoonerIsNotHeldByALaterOnesTimer)
{
    FramePacer pacer(nullptr, 20);
    Frames frames(pacer);
    pacer.request();
    QCoreApplication::processEvents();
    ASSERT_EQ(frames.count, 1);
    pacer.requestIn(1000);
    pacer.request();  // inside the interval: shown by the fallback, one interval after it ends
    QElapsedTimer clock;
    clock.start();
    while (frames.count == 1 && clock.elapsed() < 900)
        QTest::qWait(5);
    EXPECT_EQ(frames.count, 2);
    EXPECT_LT(clock.elapsed(), 500);
}

TEST(FrameCadence, AViewDrawsAtMostOncePerItsIntervalAndOnceMoreWhenFramesStop)
{
    FramePacer pacer(nullptr, 10);
    FrameCadence cadence(100);
    int drawn = 0;
    bool changed = false;
    QObject::connect(&pacer, &FramePacer::frame, [&] {
        if (changed && cadence.due(pacer)) {
            changed = false;
            ++drawn;
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 250) {
        changed = true;
        pacer.request();
        QTest::qWait(5);
    }
    EXPECT_GE(drawn, 2);
    EXPECT_LE(drawn, 4);
    // One more change, and no more frames asked for: it is still drawn, once.
    const int before = drawn;
    changed = true;
    pacer.request();
    QTest::qWait(300);
    EXPECT_EQ(drawn, before + 1);
}

}  // namespace
