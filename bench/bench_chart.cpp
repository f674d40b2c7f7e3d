// Cost of plotting a long run: a million readings added to the chart with the moving bottom-axis
// window, the event loop running between readings so the frame replots are paid for.
#include "ranging/stepchart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <qcustomplot.h>
#include "support/peakmemory.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StepChart chart;
    chart.resize(1276, 268);
    chart.show();
    QApplication::processEvents();
    for (int i = 1; i <= 500; ++i)
        chart.addValue(0.0, QString::number(i));  // the start-up zero points

    constexpr int kReadings = 1'000'000;
    constexpr int kWindow = 100'000;
    const int replotsBefore = chart.replotCount();
    QElapsedTimer replotTimer;
    qint64 replotNs = 0;
    QObject::connect(chart.plot(), &QCustomPlot::beforeReplot, [&] { replotTimer.start(); });
    QObject::connect(chart.plot(), &QCustomPlot::afterReplot, [&] { replotNs += replotTimer.nsecsElapsed(); });
    QElapsedTimer total;
    total.start();
    QElapsedTimer window;
    double firstNs = 0;
    for (int count = 1; count <= kReadings; ++count) {
        if (count == 1 || count == kReadings - kWindow + 1)
            window.start();
        chart.addXY(count, 20.0 + (count % 50));
        if (count > 200) {
            chart.setBottomMinimum(count - 200);
            chart.setBottomMaximum(count);
        }
        QApplication::processEvents();
        if (count == kWindow)
            firstNs = double(window.nsecsElapsed()) / kWindow;
    }
    const double lastNs = double(window.nsecsElapsed()) / kWindow;
    const double totalS = total.nsecsElapsed() / 1e9;
    const int replots = chart.replotCount() - replotsBefore;
    const double meanReplotMs = replots ? replotNs / 1e6 / replots : 0.0;

    // One full redraw with the whole series in view.
    chart.setBottomMinimum(0);
    QElapsedTimer replot;
    replot.start();
    chart.plot()->replot();
    const double fullMs = replot.nsecsElapsed() / 1e6;

    std::printf("chart: %d readings after 500 zero points, %d points held\n", kReadings,
                chart.pointCount());
    std::printf("  mean per reading (add, window, events), first %d: %.2f us\n", kWindow, firstNs / 1000);
    std::printf("  mean per reading (add, window, events), last  %d: %.2f us\n", kWindow, lastNs / 1000);
    std::printf("  whole run: %.1f s, %d replots (%.1f per second)\n", totalS, replots, replots / totalS);
    std::printf("  mean replot with the 200-wide window in view: %.2f ms\n", meanReplotMs);
    std::printf("  one replot of all %d points in view: %.1f ms\n", chart.pointCount(), fullMs);
    std::printf("  peak memory (ru_maxrss): %.1f MB\n", PeakRssKb() / 1024.0);
    return 0;
}
