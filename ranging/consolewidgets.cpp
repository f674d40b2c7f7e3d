/*
 * Implements the image tool button, which takes its icon from a shared list by index, and the
 * panel status bar. The bar lays its panels out from fixed widths and paints each as a sunken
 * bevel. Inside the bevel goes either the panel's text or a drawing supplied through onDrawPanel.
 * A left-button release inside the bar emits clicked. panelRect is the one place panel geometry is
 * computed; painting, partial repaints and owner drawing all go through it.
 */
#include "ranging/consolewidgets.h"

#include <QMouseEvent>
#include <algorithm>
#include <QPainter>
#include <qdrawutil.h>

ImageToolButton::ImageToolButton(const QList<QIcon>* images, QWidget* parent)
    : QToolButton(parent), m_images(images)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setAutoRaise(true);  // flat, as on a desktop tool bar
    setFixedSize(75, 54);
    QFont caption = font();
    caption.setPixelSize(15);
    caption.setBold(true);
    setFont(caption);
}

// The index is stored even when the list lacks it or is null; the button then shows no icon.
void ImageToolButton::setImageIndex(int index)
{
    m_imageIndex = index;
    const bool known = m_images && index >= 0 && index < m_images->size();
    setIcon(known ? m_images->at(index) : QIcon());
}

namespace {
constexpr int kBarHeight = 25;
constexpr int kPanelGap = 2;   // between the bevels of neighbouring panels
constexpr int kTextIndent = 3;
}

// Texts and owner-drawn flags get one entry per width, so any index below m_widths.size() is valid
// in all three lists, which paintEvent relies on.
PanelStatusBar::PanelStatusBar(const QList<int>& widths, QWidget* parent)
    : QWidget(parent), m_widths(widths)
{
    for (int i = 0; i < m_widths.size(); ++i) {
        m_texts.append(QString());
        m_ownerDrawn.append(false);
    }
    setFixedHeight(kBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelStatusBar::setPanelText(int panel, const QString& text)
{
    // Out-of-range panels and unchanged text are ignored; a real change repaints only that panel's
    // rectangle.
    if (panel < 0 || panel >= m_texts.size() || m_texts[panel] == text)
        return;
    m_texts[panel] = text;
    update(panelRect(panel));
}

QString PanelStatusBar::panelText(int panel) const
{
    return panel >= 0 && panel < m_texts.size() ? m_texts[panel] : QString();
}

void PanelStatusBar::setOwnerDrawn(int panel, bool ownerDrawn)
{
    if (panel < 0 || panel >= m_ownerDrawn.size() || m_ownerDrawn[panel] == ownerDrawn)
        return;
    m_ownerDrawn[panel] = ownerDrawn;
    update();
}

// The drawing rectangle: inside the panel's sunken bevel.
QRect PanelStatusBar::panelRect(int panel) const
{
    if (panel < 0 || panel >= m_widths.size())
        return {};
    int left = 0;
    for (int i = 0; i < panel; ++i)
        left += m_widths[i];
    int width = m_widths[panel];
    // Example: widths {100, 60, 80} on a 300-pixel bar: the last panel starts at 160 and widens to
    // 140, its bevel is (160, 2, 138, 23) and its drawing rectangle (161, 3, 136, 21).
    if (panel == m_widths.size() - 1)
        width = std::max(width, this->width() - left);
    const QRect bevel(left, kPanelGap, width - kPanelGap, height() - kPanelGap);
    return bevel.adjusted(1, 1, -1, -1);
}

void PanelStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    for (int i = 0; i < m_widths.size(); ++i) {
        const QRect inner = panelRect(i);
        qDrawShadePanel(&painter, inner.adjusted(-1, -1, 1, 1), palette(), true, 1);
        if (m_ownerDrawn[i]) {
            if (onDrawPanel)
                onDrawPanel(i, inner);
            continue;
        }
        if (m_texts[i].isEmpty())
            continue;
        painter.save();
        painter.setClipRect(inner);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(inner.adjusted(kTextIndent, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         m_texts[i]);
        painter.restore();
    }
}

void PanelStatusBar::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

#include "moc_consolewidgets.cpp"
