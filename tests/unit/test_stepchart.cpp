#include "ranging/stepchart.h"

#include "common/platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <qcustomplot.h>
#include <utility>
#include <vector>

namespace {

// Runs the event loop for a while: several frames on an idle machine.
void processFrames(int ms = 100)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until the chart has redrawn more than `count` times, however busy the
// machine is.
bool waitForReplots(const StepChart& chart, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (chart.replotCount() <= count && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return chart.replotCount() > count;
}

// Draws what the chart holds now and returns its pixels.
QImage render(StepChart& chart)
{
    chart.redrawNow();
    return chart.grab().toImage();
}

// A chart of the given size on screen; the first frame has been drawn.
void showChart(StepChart& chart, int width, int height)
{
    chart.resize(width, height);
    chart.show();
    processFrames();
}

// Runs of lines (rows for Qt::Vertical, columns for Qt::Horizontal) of `band` that hold a dark pixel,
// as their first and last line; runs at most `join` blank lines apart are one (the gaps between the
// digits of one label). One run per label that stands apart from the others.
std::vector<std::pair<int, int>> inkRuns(const QImage& image, const QRect& band, Qt::Orientation along, int join = 0)
{
    const QRect area = band & image.rect();
    const bool rows = along == Qt::Vertical;
    std::vector<std::pair<int, int>> runs;
    for (int line = rows ? area.top() : area.left(); line <= (rows ? area.bottom() : area.right()); ++line) {
        bool ink = false;
        for (int i = rows ? area.left() : area.top(); i <= (rows ? area.right() : area.bottom()) && !ink; ++i)
            ink = qGray(rows ? image.pixel(i, line) : image.pixel(line, i)) < 128;
        if (!ink)
            continue;
        if (!runs.empty() && runs.back().second >= line - 1 - join)
            runs.back().second = line;
        else
            runs.push_back({line, line});
    }
    return runs;
}

// The start-up series: 500 zero points at X 0..499 labelled "1".."500".
void fillZeroPoints(StepChart& chart)
{
    for (int i = 1; i <= 500; ++i)
        chart.addValue(0.0, QString::number(i));
}

TEST(StepChart, StartsWithTheFormRanges)
{
    StepChart chart;
    EXPECT_EQ(chart.bottomMinimum(), 1.0);
    EXPECT_EQ(chart.bottomMaximum(), 200.0);
    EXPECT_EQ(chart.leftMaximum(), 100.0);
    EXPECT_EQ(chart.pointCount(), 0);
}

TEST(StepChart, AddValueTakesThePointCountAsX)
{
    StepChart chart;
    fillZeroPoints(chart);
    ASSERT_EQ(chart.pointCount(), 500);
    EXPECT_EQ(chart.point(0), QPointF(0, 0));
    EXPECT_EQ(chart.point(499), QPointF(499, 0));
    EXPECT_EQ(chart.label(0), "1");
    EXPECT_EQ(chart.label(499), "500");
}

TEST(StepChart, ReadingGoesAfterTheZeroPointOfEqualX)
{
    StepChart chart;
    fillZeroPoints(chart);
    chart.addXY(1, 7.5);
    chart.addXY(2, 8.5);
    ASSERT_EQ(chart.pointCount(), 502);
    // 0 at X 0, 0 at X 1, the reading at X 1, 0 at X 2, the reading at X 2, ...
    EXPECT_EQ(chart.point(1), QPointF(1, 0));
    EXPECT_EQ(chart.point(2), QPointF(1, 7.5));
    EXPECT_EQ(chart.point(3), QPointF(2, 0));
    EXPECT_EQ(chart.point(4), QPointF(2, 8.5));
    EXPECT_EQ(chart.point(5), QPointF(3, 0));
    // The labels moved with their points; readings carry none.
    EXPECT_EQ(chart.label(1), "2");
    EXPECT_EQ(chart.label(2), "");
    EXPECT_EQ(chart.label(3), "3");
    EXPECT_EQ(chart.label(501), "500");
}

TEST(StepChart, PointsStaySortedWithEqualXInInsertionOrder)
{
    StepChart chart;
    const double xs[] = {5, 1, 5, 3, 1, 9, 5, 0};
    for (int i = 0; i < 8; ++i)
        chart.addXY(xs[i], i);
    const QPointF expected[] = {{0, 7}, {1, 1}, {1, 4}, {3, 3}, {5, 0}, {5, 2}, {5, 6}, {9, 5}};
    ASSERT_EQ(chart.pointCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(chart.point(i), expected[i]) << "index " << i;
}

TEST(StepChart, LabelsFollowTheirPointsThroughInserts)
{
    StepChart chart;
    chart.addXY(1000, 5);
    chart.addValue(1, "a");  // X 1, before the point at 1000
    chart.addValue(2, "b");  // X 2
    chart.addXY(2, 9);       // after "b"
    chart.addXY(0, 4);       // in front of everything
    const QPointF points[] = {{0, 4}, {1, 1}, {2, 2}, {2, 9}, {1000, 5}};
    const char* labels[] = {"", "a", "b", "", ""};
    ASSERT_EQ(chart.pointCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(chart.point(i), points[i]) << i;
        EXPECT_EQ(chart.label(i), labels[i]) << i;
    }
}

TEST(StepChart, AxisSettersRefuseCrossedRangesAndKeepTheAxis)
{
    struct Case {
        double min, max;     // range before
        bool setMinimum;     // else the maximum
        double value;
        const char* error;   // nullptr: accepted
    };
    const Case cases[] = {
        {1, 200, true, 200, nullptr},
        {1, 200, true, 200.5, "Axis Minimum Value must be <= Maximum"},
        {1, 200, false, 1, nullptr},
        {1, 200, false, 0.5, "Axis Maximum Value must be >= Minimum"},
        {1, 200, true, -50, nullptr},
    };
    for (const Case& c : cases) {
        StepChart chart;
        chart.setBottomMinimum(c.min);
        chart.setBottomMaximum(c.max);
        try {
            if (c.setMinimum)
                chart.setBottomMinimum(c.value);
            else
                chart.setBottomMaximum(c.value);
            EXPECT_EQ(c.error, nullptr) << "accepted " << c.value;
            EXPECT_EQ(c.setMinimum ? chart.bottomMinimum() : chart.bottomMaximum(), c.value);
        } catch (const AxisError& e) {
            ASSERT_NE(c.error, nullptr) << "refused " << c.value;
            EXPECT_STREQ(e.what(), c.error);
            EXPECT_EQ(chart.bottomMinimum(), c.min);
            EXPECT_EQ(chart.bottomMaximum(), c.max);
        }
    }
}

TEST(StepChart, MovingWindowSetsMinimumThenMaximum)
{
    StepChart chart;
    for (int count = 1; count <= 1000; ++count) {
        chart.addXY(count, count % 7);
        if (count > 200) {
            chart.setBottomMinimum(count - 200);
            chart.setBottomMaximum(count);
        }
    }
    EXPECT_EQ(chart.bottomMinimum(), 800);
    EXPECT_EQ(chart.bottomMaximum(), 1000);
    // The clear sets the minimum first, so 0..200 is accepted even from 800..1000.
    chart.clearSeries();
    chart.setBottomMinimum(0);
    chart.setBottomMaximum(200);
    EXPECT_EQ(chart.pointCount(), 0);
    EXPECT_EQ(chart.bottomMinimum(), 0);
    EXPECT_EQ(chart.bottomMaximum(), 200);
    // Maximum first would have been refused.
    StepChart other;
    other.setBottomMaximum(1000);
    other.setBottomMinimum(800);
    EXPECT_THROW(other.setBottomMaximum(200), AxisError);
}

TEST(StepChart, ClearRemovesPointsAndLabels)
{
    StepChart chart;
    fillZeroPoints(chart);
    chart.clearSeries();
    EXPECT_EQ(chart.pointCount(), 0);
    chart.addValue(3, "x");
    EXPECT_EQ(chart.point(0), QPointF(0, 3));
    EXPECT_EQ(chart.label(0), "x");
    EXPECT_EQ(chart.label(1), "");
}

TEST(StepChart, LeftMaximumBelowMinimumIsRefused)
{
    StepChart chart;
    chart.setLeftMaximum(45);
    EXPECT_EQ(chart.leftMaximum(), 45);
    EXPECT_THROW(chart.setLeftMaximum(-1), AxisError);
    EXPECT_EQ(chart.leftMaximum(), 45);
}

TEST(StepChart, ReplotsAreCoalescedIntoFrames)
{
    StepChart chart;
    chart.resize(600, 268);
    chart.show();
    processFrames();
    const int before = chart.replotCount();
    for (int i = 1; i <= 5000; ++i) {
        chart.addXY(i, i % 100);
        if (i > 200) {
            chart.setBottomMinimum(i - 200);
            chart.setBottomMaximum(i);
        }
    }
    EXPECT_EQ(chart.replotCount(), before);  // nothing drawn inside the burst
    ASSERT_TRUE(waitForReplots(chart, before));
    processFrames();
    const int drawn = chart.replotCount() - before;
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 2);
}

TEST(StepChart, HiddenChartDoesNotReplotUntilShown)
{
    StepChart chart;
    chart.resize(600, 268);
    chart.show();
    processFrames();
    chart.hide();
    const int before = chart.replotCount();
    for (int i = 0; i < 100; ++i)
        chart.addXY(i, i);
    processFrames();
    EXPECT_EQ(chart.replotCount(), before);
    chart.show();
    EXPECT_GT(chart.replotCount(), before);  // before it is painted again
}

// The left axis, its line and its labels, is on the screen with every redraw.
TEST(StepChart, LeftAxisLineAndLabelsAreDrawn)
{
    StepChart chart;
    chart.resize(600, 268);
    chart.show();
    processFrames();
    const int before = chart.replotCount();
    chart.addXY(1, 50);
    ASSERT_TRUE(waitForReplots(chart, before));
    const QImage image = chart.grab().toImage();
    auto darkIn = [&](int x0, int x1) {
        int dark = 0;
        for (int y = 10; y < image.height() - 30; ++y)
            for (int x = x0; x < x1; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_GT(darkIn(0, 25), 20);  // the labels 0 to 100
}

// In the window's first-start size the plot is only a few label heights high: the left axis then
// shows the values whose labels fit, never labels drawn over each other. At the designed height
// it keeps its steps of about a fifth of the range. In the default face and in the window's
// Chinese one, whose lines are far taller than its digits.
TEST(StepChart, LeftAxisShowsOnlyLabelsThatFit)
{
    struct Case {
        int height;
        int leftMaximum;
        int labels;  // expected count; 0: as many as fit
    };
    const Case cases[] = {{40, 100, 0}, {45, 100, 0}, {60, 100, 0}, {80, 45, 0}, {268, 100, 6}, {268, 45, 5}};
    QStringList faces{QString()};
    if (!ChineseSansFamily().isEmpty())
        faces << ChineseSansFamily();
    for (const QString& face : faces) {
        for (const Case& c : cases) {
            QWidget window;  // the chart takes its face from the window, as in the console
            if (!face.isEmpty())
                window.setFont(QFont(face));
            StepChart chart(&window);
            chart.setLeftMaximum(c.leftMaximum);
            chart.resize(600, c.height);
            window.resize(600, c.height);
            window.show();
            processFrames();
            fillZeroPoints(chart);
            const QImage image = render(chart);
            const QRect area = chart.plot()->axisRect()->rect();
            const int inkHeight =
                QFontMetrics(chart.plot()->yAxis->tickLabelFont()).tightBoundingRect("0123456789").height() + 1;
            // The labels stand left of the axis; the bottom axis' first label is far to the right.
            const auto runs = inkRuns(image, QRect(0, 0, area.left() - 3, image.height()), Qt::Vertical);
            const QString where = QString("face '%1', chart height %2").arg(face).arg(c.height);
            ASSERT_FALSE(runs.empty()) << where.toStdString();
            for (const auto& [top, bottom] : runs)
                EXPECT_LE(bottom - top + 1, inkHeight)
                    << "labels overlap at rows " << top << "-" << bottom << ", " << where.toStdString();
            if (c.labels > 0)
                EXPECT_EQ(int(runs.size()), c.labels) << where.toStdString();
            else
                EXPECT_GE(int(runs.size()), area.height() > 2 * inkHeight ? 2 : 1) << where.toStdString();
        }
    }
}

// The bottom axis too: a narrow chart far into a run shows fewer of its long numbers.
TEST(StepChart, BottomAxisShowsOnlyLabelsThatFit)
{
    for (int width : {160, 300, 1276}) {
        StepChart chart;
        showChart(chart, width, 268);
        chart.addXY(999'900, 50);
        chart.setBottomMaximum(1'000'000);
        chart.setBottomMinimum(999'800);
        const QImage image = render(chart);
        const QRect area = chart.plot()->axisRect()->rect();
        const int widest = QFontMetrics(chart.plot()->xAxis->tickLabelFont()).horizontalAdvance("1000000");
        const auto runs =
            inkRuns(image, QRect(0, area.bottom() + 2, image.width(), image.height()), Qt::Horizontal, 2);
        ASSERT_FALSE(runs.empty()) << "width " << width;
        for (const auto& [left, right] : runs)
            EXPECT_LE(right - left + 1, widest) << "labels overlap at columns " << left << "-" << right
                                                << ", chart width " << width;
        if (width == 1276)
            EXPECT_GE(runs.size(), 4u);  // every 50, as QCustomPlot picks them where they have room
    }
}

// The left axis line lies above the grid and the readings. After a clear the bottom axis starts at
// 0, so a grid line and the readings' left edge fall on the axis line's column.
TEST(StepChart, LeftAxisLineLiesAboveGridAndReadings)
{
    auto plotAtZero = [](StepChart& chart) {
        chart.addXY(0, 20);
        chart.addXY(0, 80);
        chart.addXY(10, 80);
    };
    StepChart used;
    showChart(used, 600, 268);
    fillZeroPoints(used);
    for (int count = 1; count <= 400; ++count) {
        used.addXY(count, count % 90);
        if (count > 200) {
            used.setBottomMinimum(count - 200);
            used.setBottomMaximum(count);
        }
    }
    render(used);
    used.clearSeries();
    used.setBottomMinimum(0);
    used.setBottomMaximum(200);
    plotAtZero(used);
    const QImage image = render(used);

    StepChart fresh;
    showChart(fresh, 600, 268);
    fresh.setBottomMinimum(0);
    fresh.setBottomMaximum(200);
    plotAtZero(fresh);
    EXPECT_EQ(image, render(fresh));  // nothing of the earlier readings and ranges is left

    const QCustomPlot& plot = *used.plot();
    const QRect area = plot.axisRect()->rect();
    const int row80 = int(std::floor(plot.yAxis->coordToPixel(80)));
    const int column5 = int(std::floor(plot.xAxis->coordToPixel(5)));
    ASSERT_EQ(image.pixelColor(column5, row80).name(), "#408080");  // the readings are drawn
    for (int y = area.top(); y <= area.bottom(); ++y)
        ASSERT_EQ(image.pixelColor(area.left(), y).name(), "#000000") << "axis line, row " << y;
}

}  // namespace
