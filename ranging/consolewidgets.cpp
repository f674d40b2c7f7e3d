#include "ranging/consolewidgets.h"

#include "ranging/framepacer.h"

#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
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

FrameLabel::FrameLabel(const QString& text, QWidget* parent)
    : ClickableLabel(text, parent), m_text(text), m_shown(text)
{
    setFramePacer(new FramePacer(this));
}

void FrameLabel::setFramePacer(FramePacer* pacer)
{
    SwitchFramePacer(m_pacer, pacer, this, &FrameLabel::showFrame, m_text != m_shown);
}

void FrameLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_pacer->request();
}

// An opaque label fills its own background in the same pass as its text.
void FrameLabel::fillOwnBackground()
{
    setAttribute(Qt::WA_OpaquePaintEvent, autoFillBackground() && palette().brush(backgroundRole()).isOpaque());
}

void FrameLabel::changeEvent(QEvent* event)
{
    ClickableLabel::changeEvent(event);
    fillOwnBackground();
}

void FrameLabel::showEvent(QShowEvent* event)
{
    ClickableLabel::showEvent(event);
    fillOwnBackground();
    showFrame();
}

void FrameLabel::showFrame()
{
    // A hidden label shows its newest text when it is shown again.
    if (m_shown == m_text || !isVisible())
        return;
    const QString before = m_shown;
    m_shown = m_text;
    m_shownPlain = frameWidth() == 0 && !wordWrap() && indent() <= 0 && !m_shown.contains(u'\n')
                   && textFormat() != Qt::RichText && !(textFormat() == Qt::AutoText && Qt::mightBeRichText(m_shown));
    // A label of fixed size only needs painting; one whose size follows its text lets the label
    // know, so the layout can make room.
    const bool sized = minimumSize() != maximumSize();
    if (sized || !m_shownPlain)
        QLabel::setText(m_shown);
    else
        update(changedArea(before));
}

// Where the new text differs from the one painted: a reading usually changes its last digits
// only, and the characters in front of them stay where they are.
QRect FrameLabel::changedArea(const QString& before)
{
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    const bool fromLeft = !(align & (Qt::AlignRight | Qt::AlignHCenter));
    const bool fromRight = (align & Qt::AlignRight) != 0;
    if ((!fromLeft && !fromRight) || !prepareGlyphs(before))
        return rect();
    const QList<QPointF> places = m_glyphs.positions();
    const qreal beforeWidth = m_textWidth;
    if (!prepareGlyphs(m_shown))
        return rect();
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // A glyph may reach a pixel or two past its advance on either side.
    constexpr int kSlack = 2;
    if (fromLeft) {
        qsizetype same = 0;
        while (same < before.size() && same < m_shown.size() && before[same] == m_shown[same])
            ++same;
        const qreal x = same < places.size() ? places[same].x() : beforeWidth;
        return QRect(QPoint(box.left() + int(std::floor(x)) - kSlack, 0), QPoint(width() - 1, height() - 1));
    }
    qsizetype same = 0;
    while (same < before.size() && same < m_shown.size()
           && before[before.size() - 1 - same] == m_shown[m_shown.size() - 1 - same])
        ++same;
    const QList<QPointF> now = m_glyphs.positions();
    const qsizetype firstSame = m_shown.size() - same;
    const qreal tail = firstSame < now.size() ? m_textWidth - now[firstSame].x() : 0;
    return QRect(QPoint(0, 0), QPoint(box.right() + 1 - int(std::floor(tail)) + kSlack, height() - 1));
}

// The shown text's glyphs and their places, worked out when the text or the font changes. False
// when the label's own font lacks a character: then the label draws its text the usual way.
bool FrameLabel::prepareGlyphs(const QString& shown)
{
    if (m_glyphFont != font() || !m_rawFont.isValid()) {
        m_glyphFont = font();
        m_rawFont = QRawFont::fromFont(m_glyphFont);
        const QFontMetricsF metrics(m_glyphFont);
        m_ascent = metrics.ascent();
        m_lineHeight = metrics.height();
        m_glyphsPrepared = false;
    }
    if (m_glyphsPrepared && shown == m_glyphText)
        return m_glyphsValid;
    m_glyphsPrepared = true;
    m_glyphText = shown;
    m_glyphsValid = false;
    if (!m_rawFont.isValid())
        return false;
    const QList<quint32> indexes = m_rawFont.glyphIndexesForString(shown);
    if (indexes.size() != shown.size())
        return false;
    for (qsizetype i = 0; i < indexes.size(); ++i)
        if (indexes[i] == 0 && shown[i] != u' ')
            return false;
    const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(indexes);
    QList<QPointF> places;
    places.reserve(indexes.size());
    qreal x = 0;
    for (const QPointF& advance : advances) {
        places << QPointF(x, 0);
        x += advance.x();
    }
    m_glyphs.setRawFont(m_rawFont);
    m_glyphs.setGlyphIndexes(indexes);
    m_glyphs.setPositions(places);
    m_textWidth = x;
    m_glyphsValid = true;
    return true;
}

// A reading is one line of plain text: its glyphs are drawn straight where the label's own layout
// would put them, without laying the text out as a paragraph at every paint.
void FrameLabel::paintEvent(QPaintEvent* event)
{
    if (!m_shownPlain) {
        ClickableLabel::paintEvent(event);
        return;
    }
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(event->rect(), palette().brush(backgroundRole()));
    if (!prepareGlyphs(m_shown)) {
        style()->drawItemText(&painter, box, int(alignment()), palette(), isEnabled(), m_shown, foregroundRole());
        return;
    }
    if (m_glyphs.glyphIndexes().isEmpty())
        return;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() + 1 - m_textWidth;
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - m_textWidth) / 2;
    qreal y = box.top();
    if (align & Qt::AlignBottom)
        y = box.bottom() + 1 - m_lineHeight;
    else if (align & Qt::AlignVCenter)
        y = box.top() + (box.height() - m_lineHeight) / 2;
    painter.drawGlyphRun(QPointF(x, y + m_ascent), m_glyphs);
}
