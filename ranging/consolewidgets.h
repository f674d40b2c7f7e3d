#pragma once
// Tool buttons with an image index and a tag, and the console's panel status bar.
#include "common/widgets.h"

#include <QIcon>
#include <QList>
#include <QGlyphRun>
#include <QRawFont>
#include <QRect>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <functional>

class ImageToolButton : public QToolButton {
    Q_OBJECT
public:
    ImageToolButton(const QList<QIcon>* images, QWidget* parent = nullptr);
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);
    int tag = 0;

private:
    const QList<QIcon>* m_images;
    int m_imageIndex = -1;
};

// Panels left to right with fixed widths, the last taking the rest. Owner-drawn panels call
// onDrawPanel with the panel's drawing rectangle each time they paint.
class PanelStatusBar : public QWidget {
    Q_OBJECT
public:
    PanelStatusBar(const QList<int>& widths, QWidget* parent = nullptr);
    int panelCount() const { return m_widths.size(); }
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    void setOwnerDrawn(int panel, bool ownerDrawn);
    QRect panelRect(int panel) const;
    std::function<void(int panel, const QRect& rect)> onDrawPanel;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<int> m_widths;
    QStringList m_texts;
    QList<bool> m_ownerDrawn;
};

class FramePacer;

// A label whose new text is shown with the next frame: a lone reading at once, after its handler has
// run, a burst of readings once per frame instead of once per reading. text() is always current.
// Its text is one plain line, drawn as glyphs placed once per text rather than laid out per paint.
class FrameLabel : public ClickableLabel {
    Q_OBJECT
public:
    explicit FrameLabel(const QString& text = QString(), QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Frames come from this pacer (the label has its own until one is given).
    void setFramePacer(FramePacer* pacer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showFrame();
    void fillOwnBackground();
    QRect changedArea(const QString& before);
    QString m_text;   // the newest text
    QString m_shown;  // the text on screen, as of the last frame
    bool m_shownPlain = true;
    FramePacer* m_pacer = nullptr;
    bool prepareGlyphs(const QString& shown);
    // The shown text as glyphs of the label's font, placed once, not laid out at every paint.
    QRawFont m_rawFont;
    QFont m_glyphFont;
    QString m_glyphText;
    QGlyphRun m_glyphs;
    bool m_glyphsPrepared = false;
    bool m_glyphsValid = false;
    qreal m_textWidth = 0;
    qreal m_ascent = 0;
    qreal m_lineHeight = 0;
};
