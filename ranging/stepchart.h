#pragma once
// The console's chart: one stairs series over QCustomPlot. Points stay sorted by X, a new point going
// after those with an equal X. Redraws at most once per frame.
#include <QPointF>
#include <QString>
#include <QWidget>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ranging/framepacer.h"

class QCustomPlot;
class QCPGraph;
class ChartPlot;

// "Axis Minimum Value must be <= Maximum" / "Axis Maximum Value must be >= Minimum"
class AxisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StepChart : public QWidget {
    Q_OBJECT
public:
    explicit StepChart(QWidget* parent = nullptr);

    void addValue(double y, const QString& label);  // X = number of points already held
    void addXY(double x, double y);
    void clearSeries();
    int pointCount() const;
    QPointF point(int index) const;
    QString label(int index) const;  // empty for points added with addXY

    double bottomMinimum() const;
    double bottomMaximum() const;
    void setBottomMinimum(double value);  // AxisError when above the current maximum
    void setBottomMaximum(double value);  // AxisError when below the current minimum
    double leftMaximum() const;
    void setLeftMaximum(double value);

    QCustomPlot* plot() const;
    int replotCount() const { return m_replots; }  // real redraws so far
    // Redraws come with this pacer's frames (the chart has its own until one is given), at most
    // once in intervalMs.
    void setFramePacer(FramePacer* pacer, int intervalMs = 0);
    // Draws what changed at once instead of with the next frame.
    void redrawNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleReplot();
    void showFrame();
    void replotNow();
    int insertPoint(double x, double y);  // index the point went to
    void applyBottomRange();
    void setPlotBottomRange();
    ChartPlot* m_plot;
    QCPGraph* m_graph;
    FramePacer* m_pacer = nullptr;
    FrameCadence m_cadence{0};
    int m_replots = 0;
    bool m_dirty = false;  // changed since the last redraw
    bool m_rangeChanged = true;
    double m_bottomMin = 1.0;
    double m_bottomMax = 200.0;
    double m_leftMin = 0.0;
    double m_leftMax = 100.0;
    // Labels of the points that have one, by point index, sorted; readings carry none.
    std::vector<std::pair<int, QString>> m_labels;
};
