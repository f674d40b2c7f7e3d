#include "ranging/stepchart.h"

#include <QLinearGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <qcustomplot.h>

namespace {
constexpr int kFrameMs = 16;
const char* const kMinimumRefused = "Axis Minimum Value must be <= Maximum";
const char* const kMaximumRefused = "Axis Maximum Value must be >= Minimum";
}

StepChart::StepChart(QWidget* parent)
    : QWidget(parent), m_plot(new QCustomPlot(this)), m_replotTimer(new QTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    m_graph = m_plot->addGraph();
    // lsStepLeft: each value holds until the next point, as stairs do.
    m_graph->setLineStyle(QCPGraph::lsStepLeft);
    m_graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    m_graph->setPen(QPen(QColor(64, 128, 128)));
    // Without it a replot of a million points takes over a second.
    m_graph->setAdaptiveSampling(true);

    m_plot->legend->setVisible(false);
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectMode);
    background.setColorAt(0, QColor(255, 255, 255));
    background.setColorAt(1, QColor(226, 234, 240));
    m_plot->setBackground(QBrush(background));

    m_plot->xAxis->setTicks(false);
    m_plot->xAxis->setTickLabels(true);
    m_plot->xAxis2->setVisible(false);
    m_plot->yAxis2->setVisible(false);
    applyBottomRange();
    m_plot->yAxis->setRange(m_leftMin, m_leftMax);

    m_replotTimer->setSingleShot(true);
    m_replotTimer->setInterval(kFrameMs);
    connect(m_replotTimer, &QTimer::timeout, this, &StepChart::replotNow);
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] { ++m_replots; });
}

int StepChart::insertPoint(double x, double y)
{
    auto data = m_graph->data();
    const int n = data->size();
    // Appends (the usual case) stay O(1): QCustomPlot itself appends a key not below the last one.
    if (n == 0 || !(x < (data->constEnd() - 1)->key)) {
        data->add(QCPGraphData(x, y));
        return n;
    }
    // QCustomPlot would put the point before equal keys; it belongs after them.
    auto pos = std::upper_bound(data->begin(), data->end(), x,
                                [](double key, const QCPGraphData& d) { return key < d.key; });
    const int index = int(pos - data->begin());
    data->add(*(data->constEnd() - 1));  // grows by one at the end, order kept
    std::move_backward(data->begin() + index, data->end() - 2, data->end() - 1);
    *(data->begin() + index) = QCPGraphData(x, y);

    auto shifted = std::lower_bound(m_labels.begin(), m_labels.end(), index,
                                    [](const auto& entry, int i) { return entry.first < i; });
    for (; shifted != m_labels.end(); ++shifted)
        ++shifted->first;
    return index;
}

void StepChart::addValue(double y, const QString& label)
{
    const int index = insertPoint(pointCount(), y);
    if (!label.isEmpty()) {
        auto at = std::lower_bound(m_labels.begin(), m_labels.end(), index,
                                   [](const auto& entry, int i) { return entry.first < i; });
        m_labels.insert(at, {index, label});
    }
    scheduleReplot();
}

void StepChart::addXY(double x, double y)
{
    insertPoint(x, y);
    scheduleReplot();
}

void StepChart::clearSeries()
{
    m_graph->data()->clear();
    m_labels.clear();
    m_labels.shrink_to_fit();
    scheduleReplot();
}

int StepChart::pointCount() const
{
    return m_graph->data()->size();
}

QPointF StepChart::point(int index) const
{
    if (index < 0 || index >= pointCount())
        return {};
    auto it = m_graph->data()->at(index);
    return {it->key, it->value};
}

QString StepChart::label(int index) const
{
    auto at = std::lower_bound(m_labels.begin(), m_labels.end(), index,
                               [](const auto& entry, int i) { return entry.first < i; });
    return at != m_labels.end() && at->first == index ? at->second : QString();
}

double StepChart::bottomMinimum() const
{
    return m_bottomMin;
}

double StepChart::bottomMaximum() const
{
    return m_bottomMax;
}

void StepChart::setBottomMinimum(double value)
{
    if (!(value <= m_bottomMax))
        throw AxisError(kMinimumRefused);
    m_bottomMin = value;
    applyBottomRange();
}

void StepChart::setBottomMaximum(double value)
{
    if (!(value >= m_bottomMin))
        throw AxisError(kMaximumRefused);
    m_bottomMax = value;
    applyBottomRange();
}

void StepChart::applyBottomRange()
{
    // QCustomPlot ignores an empty range; show a narrow one around the single value instead.
    if (m_bottomMax > m_bottomMin)
        m_plot->xAxis->setRange(m_bottomMin, m_bottomMax);
    else
        m_plot->xAxis->setRange(m_bottomMin - 0.5, m_bottomMax + 0.5);
    scheduleReplot();
}

double StepChart::leftMaximum() const
{
    return m_leftMax;
}

void StepChart::setLeftMaximum(double value)
{
    if (!(value >= m_leftMin))
        throw AxisError(kMaximumRefused);
    m_leftMax = value;
    if (m_leftMax > m_leftMin)
        m_plot->yAxis->setRange(m_leftMin, m_leftMax);
    else
        m_plot->yAxis->setRange(m_leftMin - 0.5, m_leftMax + 0.5);
    scheduleReplot();
}

void StepChart::scheduleReplot()
{
    if (!m_replotTimer->isActive())
        m_replotTimer->start();
}

void StepChart::replotNow()
{
    if (!isVisible()) {
        m_stale = true;  // drawn when shown again
        return;
    }
    m_stale = false;
    m_plot->replot();
}

void StepChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        scheduleReplot();
}

#include "moc_stepchart.cpp"
