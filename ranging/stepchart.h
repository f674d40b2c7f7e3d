#pragma once
// The console's chart: one stairs series over QCustomPlot. Points stay sorted by X, a new point going
// after those with an equal X. Redraws at most once per screen frame.
#include <QPointF>
#include <QString>
#include <QWidget>
#include <stdexcept>

class QCustomPlot;
class QCPGraph;
class QTimer;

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

    QCustomPlot* plot() const { return m_plot; }
    int replotCount() const { return m_replots; }  // real redraws so far

private:
    void scheduleReplot();
    QCustomPlot* m_plot;
    QCPGraph* m_graph;
    QTimer* m_replotTimer;
    int m_replots = 0;
};
