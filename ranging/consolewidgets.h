#pragma once
// Tool buttons with an image index and a tag, and the console's panel status bar.
#include <QIcon>
#include <QList>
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
