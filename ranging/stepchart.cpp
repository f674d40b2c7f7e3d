#include "ranging/stepchart.h"

#include "ranging/framepacer.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace {
const char* const kMinimumRefused = "Axis Minimum Value must be <= Maximum";
const char* const kMaximumRefused = "Axis Maximum Value must be >= Minimum";

// Ticks for one axis, remembered: the left axis keeps its range for a whole run and the bottom axis
// moves by one reading at a time, so the same ticks and labels come back frame after frame. Ticks
// are never closer than their labels need: a short chart shows fewer values on its left axis
// instead of labels drawn over each other.
class AxisTicker : public QCPAxisTicker {
public:
    explicit AxisTicker(QCPAxis* axis, int subTicks = -1) : m_axis(axis), m_subTicks(subTicks) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override
    {
        m_length = axisLength();
        m_step = stepFor(range, locale, formatChar, precision);
        const bool same = m_valid && range == m_range && m_step == m_madeStep && locale == m_locale
                          && formatChar == m_formatChar && precision == m_precision
                          && (subTicks != nullptr) == m_withSubTicks && (tickLabels != nullptr) == m_withLabels;
        if (!same) {
            QCPAxisTicker::generate(range, locale, formatChar, precision, m_ticks,
                                    subTicks ? &m_subTickValues : nullptr, tickLabels ? &m_labels : nullptr);
            m_valid = true;
            m_range = range;
            m_madeStep = m_step;
            m_locale = locale;
            m_formatChar = formatChar;
            m_precision = precision;
            m_withSubTicks = subTicks != nullptr;
            m_withLabels = tickLabels != nullptr;
        }
        ticks = m_ticks;
        if (subTicks)
            *subTicks = m_subTickValues;
        if (tickLabels)
            *tickLabels = m_labels;
    }

    // False when the axis has been laid out to another length than its ticks were chosen for.
    bool fitsLayout() const { return !m_valid || m_length == axisLength(); }

protected:
    double getTickStep(const QCPRange&) override { return m_step; }

    int getSubTickCount(double tickStep) override
    {
        return m_subTicks >= 0 ? m_subTicks : QCPAxisTicker::getSubTickCount(tickStep);
    }

    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override
    {
        if (m_labelCache.size() > 4096)
            m_labelCache.clear();
        auto it = m_labelCache.constFind(tick);
        if (it != m_labelCache.constEnd())
            return *it;
        const QString label = QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
        m_labelCache.insert(tick, label);
        return label;
    }

private:
    // Pixels along the axis, from the plot's size and the margins of the last layout: the ticks are
    // chosen before the layout that places the axis.
    int axisLength() const
    {
        const QRect viewport = m_axis->parentPlot()->viewport();
        const QMargins margins = m_axis->axisRect()->margins();
        return m_axis->orientation() == Qt::Vertical ? viewport.height() - margins.top() - margins.bottom()
                                                     : viewport.width() - margins.left() - margins.right();
    }

    // QCustomPlot's step for about five ticks, or a wider one of the same kind (1, 2, 2.5 or 5 times a
    // power of ten) where the labels would not fit: one above the other they keep half a digit's
    // height apart (not a line's height: the window's Chinese face has lines nearly twice as tall as
    // its digits), side by side a blank's width.
    double stepFor(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision)
    {
        const double usual = QCPAxisTicker::getTickStep(range);
        if (m_length <= 0 || !m_axis->tickLabels())
            return usual;
        const QFontMetricsF metrics(m_axis->tickLabelFont());
        double extent = 0;
        if (m_axis->orientation() == Qt::Vertical) {
            extent = 1.5 * metrics.tightBoundingRect(QStringLiteral("0123456789")).height();
        } else {
            for (double end : {range.lower, range.upper})
                extent = std::max(extent, metrics.horizontalAdvance(
                                              QCPAxisTicker::getTickLabel(end, locale, formatChar, precision)));
            extent += metrics.horizontalAdvance(QLatin1Char(' '));
        }
        const double least = range.size() * extent / m_length;
        if (!(least > usual) || !std::isfinite(least))
            return usual;
        const double magnitude = std::pow(10.0, std::floor(std::log10(least)));
        for (double mantissa : {1.0, 2.0, 2.5, 5.0})
            if (mantissa * magnitude >= least)
                return mantissa * magnitude;
        return 10 * magnitude;
    }

    QCPAxis* m_axis;
    int m_subTicks;
    int m_length = 0;
    double m_step = 1;
    bool m_valid = false;
    QCPRange m_range;
    double m_madeStep = 0;
    QLocale m_locale;
    QChar m_formatChar;
    int m_precision = 0;
    bool m_withSubTicks = false;
    bool m_withLabels = false;
    QVector<double> m_ticks;
    QVector<double> m_subTickValues;
    QVector<QString> m_labels;
    QHash<double, QString> m_labelCache;  // the locale and number format never change in a run
};
// Stairs drawn as the pixel runs they cover. The segments of stairs are horizontal or vertical, so
// each is a one-pixel-wide rectangle; neighbouring readings usually fall on the same pixel row, and
// a run of them is one rectangle instead of a line per reading.
class StairsGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override
    {
        const QPen pen = painter->pen();
        if (pen.style() == Qt::NoPen || lines.size() < 2)
            return;
        auto pixel = [](double v) { return int(std::floor(std::clamp(v, -1e6, 1e6))); };
        m_rects.clear();
        // Each segment is a rectangle one pixel wide or high; one that continues the last along the
        // same row or column, or lies within it, joins it.
        QRect pending;
        auto add = [&](const QRect& r) {
            if (pending.isNull()) {
                pending = r;
                return;
            }
            const bool sameRow = pending.height() == 1 && r.height() == 1 && r.top() == pending.top()
                                 && r.left() <= pending.right() + 1 && r.right() >= pending.left() - 1;
            const bool sameColumn = pending.width() == 1 && r.width() == 1 && r.left() == pending.left()
                                    && r.top() <= pending.bottom() + 1 && r.bottom() >= pending.top() - 1;
            if (sameRow || sameColumn || pending.contains(r)) {
                pending = pending.united(r);
                return;
            }
            m_rects.push_back(pending);
            pending = r;
        };
        auto flush = [&] {
            if (!pending.isNull())
                m_rects.push_back(pending);
            pending = QRect();
        };
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QPointF a = lines[i - 1];
            const QPointF b = lines[i];
            if (qIsNaN(a.x()) || qIsNaN(a.y()) || qIsNaN(b.x()) || qIsNaN(b.y())) {
                flush();
                continue;
            }
            const int ax = pixel(a.x()), ay = pixel(a.y()), bx = pixel(b.x()), by = pixel(b.y());
            if (ay == by || ax == bx) {
                add(QRect(QPoint(std::min(ax, bx), std::min(ay, by)), QPoint(std::max(ax, bx), std::max(ay, by))));
            } else {
                flush();
                painter->drawLine(a, b);
            }
        }
        flush();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(pen.color());
        painter->drawRects(m_rects.constData(), int(m_rects.size()));
    }

private:
    mutable QVector<QRect> m_rects;  // kept between frames: no allocation per frame
};

// The first label of a point at `index` or after it; labels are kept in the order of their points.
template <class Labels>
auto LabelFrom(Labels& labels, int index)
{
    return std::lower_bound(labels.begin(), labels.end(), index,
                            [](const auto& entry, int i) { return entry.first < i; });
}

// QCustomPlot ignores an empty range; show a narrow one around the single value instead.
void SetShownRange(QCPAxis* axis, double minimum, double maximum)
{
    if (maximum > minimum)
        axis->setRange(minimum, maximum);
    else
        axis->setRange(minimum - 0.5, maximum + 0.5);
}

} // namespace

// The chart's plot, drawn by QCustomPlot's own replot. Only its layout is extended: where the margins
// changed the axes' lengths after their ticks were chosen, it is laid out once more.
class ChartPlot : public QCustomPlot {
public:
    using QCustomPlot::QCustomPlot;

protected:
    void updateLayout() override
    {
        QCustomPlot::updateLayout();
        if (!ticksFit())
            QCustomPlot::updateLayout();
    }

private:
    bool ticksFit() const
    {
        for (QCPAxis* axis : {xAxis, yAxis})
            if (auto* ticker = dynamic_cast<AxisTicker*>(axis->ticker().data()); ticker && !ticker->fitsLayout())
                return false;
        return true;
    }
};

StepChart::StepChart(QWidget* parent) : QWidget(parent), m_plot(new ChartPlot(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    // No legend is shown; without an entry in it the layout does not measure one every frame.
    m_plot->setAutoAddPlottableToLegend(false);
    m_graph = new StairsGraph(m_plot->xAxis, m_plot->yAxis);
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

    // The bottom axis shows its values without tick marks: QCustomPlot draws labels only at ticks, so
    // the ticks are there, zero pixels long.
    m_plot->xAxis->setTickLabels(true);
    m_plot->xAxis->setTickLength(0, 0);
    m_plot->xAxis->setSubTicks(false);
    // The right and top axes are hidden; without ticks they are not worked out every frame either.
    for (QCPAxis* hidden : {m_plot->xAxis2, m_plot->yAxis2}) {
        hidden->setVisible(false);
        hidden->setTicks(false);
        hidden->setTickLabels(false);
        hidden->grid()->setVisible(false);
    }
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new AxisTicker(m_plot->xAxis)));
    m_plot->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new AxisTicker(m_plot->yAxis, 100)));
    applyBottomRange();
    setPlotBottomRange();
    SetShownRange(m_plot->yAxis, m_leftMin, m_leftMax);

    setFramePacer(new FramePacer(this));
}

QCustomPlot* StepChart::plot() const
{
    return m_plot;
}

void StepChart::setFramePacer(FramePacer* pacer, int intervalMs)
{
    m_cadence.setIntervalMs(intervalMs);
    SwitchFramePacer(m_pacer, pacer, this, &StepChart::showFrame, m_dirty);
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

    for (auto shifted = LabelFrom(m_labels, index); shifted != m_labels.end(); ++shifted)
        ++shifted->first;
    return index;
}

void StepChart::addValue(double y, const QString& label)
{
    const int index = insertPoint(pointCount(), y);
    if (!label.isEmpty()) {
        m_labels.insert(LabelFrom(m_labels, index), {index, label});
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
    const auto at = LabelFrom(m_labels, index);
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

// The axis takes the range when the chart is next drawn: the window moves with every reading, and
// only the range a frame shows matters.
void StepChart::applyBottomRange()
{
    m_rangeChanged = true;
    scheduleReplot();
}

void StepChart::setPlotBottomRange()
{
    if (!m_rangeChanged)
        return;
    m_rangeChanged = false;
    SetShownRange(m_plot->xAxis, m_bottomMin, m_bottomMax);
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
    SetShownRange(m_plot->yAxis, m_leftMin, m_leftMax);
    scheduleReplot();
}

void StepChart::scheduleReplot()
{
    if (m_dirty)
        return;
    m_dirty = true;
    if (isVisible())
        m_pacer->request();
}

void StepChart::showFrame()
{
    if (m_dirty && isVisible() && m_cadence.due(*m_pacer))
        replotNow();
}

void StepChart::replotNow()
{
    if (!m_dirty || !isVisible())
        return;  // a hidden chart is drawn when it is shown again
    m_dirty = false;
    setPlotBottomRange();
    m_plot->replot(QCustomPlot::rpQueuedRefresh);  // painted with the frame's other updates
    ++m_replots;
}

void StepChart::redrawNow()
{
    replotNow();
    m_plot->repaint();
}

// What changed while the chart was hidden is drawn before it is first painted again; the plot would
// otherwise show, for a moment, what it held when it was hidden.
void StepChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    replotNow();
}

#include "moc_stepchart.cpp"
