// Cost of plotting a long run: a million readings added to the chart with the moving bottom-axis
// window, the event loop running between readings so the frame redraws are paid for; then the cost
// of one frame (layout and paint) at the console's designed chart size.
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
    constexpr int kFrames = 2000;
    std::vector<double> frameUs;
    std::vector<char> other(size_t(coldMb) << 20);
    for (int i = 1; i <= kFrames; ++i) {
        std::fill(other.begin(), other.end(), char(i));
        const int count = readings + i;
        chart.addXY(count, 20.0 + (count % 50));
        chart.setBottomMinimum(count - 200);
        chart.setBottomMaximum(count);
        QElapsedTimer frame;
        frame.start();
        chart.redrawNow();
        frameUs.push_back(frame.nsecsElapsed() / 1000.0);
    }
    std::sort(frameUs.begin(), frameUs.end());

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
                frameUs[frameUs.size() / 2], frameUs[frameUs.size() * 9 / 10]);
    std::printf("  one redraw of all %d points in view: %.1f ms\n", chart.pointCount(), fullMs);
    std::printf("  peak memory (ru_maxrss): %.1f MB\n", PeakRssKb() / 1024.0);
    return 0;
}
