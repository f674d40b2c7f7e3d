// Cost of plotting a long run: a million readings added to the chart with the moving bottom-axis
// window, the event loop running between readings so the frame redraws are paid for; then the cost
// of one frame (layout and paint) at the console's designed chart size, with the window holding 200
// readings (count modes) and with it holding 200 seconds of readings at the fast module's pace
// (time mode: about 135,000 points in view).
//
//   build/bin/bench_chart [readings=1000000] [megabytes written between frames=32]
#include "ranging/stepchart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <qcustomplot.h>
#include "support/peakmemory.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int readings = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int coldMb = argc > 2 ? std::atoi(argv[2]) : 32;  // 0 under a profiler that counts instructions
    StepChart chart;
    chart.resize(1276, 268);
    chart.show();
    QApplication::processEvents();
    for (int i = 1; i <= 500; ++i)
        chart.addValue(0.0, QString::number(i));  // the start-up zero points

    const int window = std::min(100'000, readings);
    const int replotsBefore = chart.replotCount();
    QElapsedTimer total;
    total.start();
    QElapsedTimer block;
    double firstNs = 0;
    for (int count = 1; count <= readings; ++count) {
        if (count == 1 || count == readings - window + 1)
            block.start();
        chart.addXY(count, 20.0 + (count % 50));
        if (count > 200) {
            chart.setBottomMinimum(count - 200);
            chart.setBottomMaximum(count);
        }
        QApplication::processEvents();
        if (count == window)
            firstNs = double(block.nsecsElapsed()) / window;
    }
    const double lastNs = double(block.nsecsElapsed()) / window;
    const double totalS = total.nsecsElapsed() / 1e9;
    const int replots = chart.replotCount() - replotsBefore;

    // Frames one after the other, each with a new reading and the window moved: layout and paint.
    // Between two frames the caches are filled with other data, as the rest of the program and the
    // system do between a module's readings.
    std::vector<char> other(size_t(coldMb) << 20);
    auto frames = [&](StepChart& plotted, double firstX, double stepX) {
        constexpr int kFrames = 2000;
        std::vector<double> us;
        for (int i = 1; i <= kFrames; ++i) {
            std::fill(other.begin(), other.end(), char(i));
            const double x = firstX + i * stepX;
            plotted.addXY(x, 20.0 + (i % 50));
            plotted.setBottomMinimum(x - 200);
            plotted.setBottomMaximum(x);
            QElapsedTimer frame;
            frame.start();
            plotted.redrawNow();
            us.push_back(frame.nsecsElapsed() / 1000.0);
        }
        std::sort(us.begin(), us.end());
        return std::pair(us[us.size() / 2], us[us.size() * 9 / 10]);
    };
    const auto [countMedian, countP90] = frames(chart, readings, 1.0);

    constexpr double kFastReplySeconds = 0.00148;
    StepChart timeChart;
    timeChart.resize(1276, 268);
    timeChart.show();
    QApplication::processEvents();
    const int timePoints = int(200 / kFastReplySeconds);
    for (int i = 1; i <= timePoints; ++i)
        timeChart.addXY(i * kFastReplySeconds, 20.0 + (i % 50));
    const auto [timeMedian, timeP90] = frames(timeChart, timePoints * kFastReplySeconds, kFastReplySeconds);

    // One full redraw with the whole series in view.
    chart.setBottomMinimum(0);
    QElapsedTimer full;
    full.start();
    chart.redrawNow();
    const double fullMs = full.nsecsElapsed() / 1e6;

    std::printf("chart: %d readings after 500 zero points, %d points held\n", readings, chart.pointCount());
    std::printf("  mean per reading (add, window, events), first %d: %.2f us\n", window, firstNs / 1000);
    std::printf("  mean per reading (add, window, events), last  %d: %.2f us\n", window, lastNs / 1000);
    std::printf("  whole run: %.1f s, %d redraws (%.1f per second)\n", totalS, replots, replots / totalS);
    std::printf("  one frame at 1276 x 268 with the 200-wide window moving, caches cold: median %.0f us, p90 %.0f us\n",
                countMedian, countP90);
    std::printf("  the same with %d points in the window (time mode, fast module): median %.0f us, p90 %.0f us\n",
                timePoints, timeMedian, timeP90);
    std::printf("  one redraw of all %d points in view: %.1f ms\n", chart.pointCount(), fullMs);
    std::printf("  peak memory (ru_maxrss): %.1f MB\n", PeakRssKb() / 1024.0);
    return 0;
}
