#pragma once
// What a label shows, as a user and an assistive tool see it.
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QWindow>

// A fresh standard label of the same look and size holding `text`, drawn.
inline QImage StandardLabelImage(const QLabel& like, const QString& text)
{
    QLabel label;
    label.setFont(like.font());
    label.setPalette(like.palette());
    label.setBackgroundRole(like.backgroundRole());
    label.setForegroundRole(like.foregroundRole());
    label.setAutoFillBackground(true);
    label.setAlignment(like.alignment());
    label.setTextFormat(Qt::PlainText);
    label.setFixedSize(like.size());
    label.setText(text);
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels of the widget's place in its window's backing store: what the window last painted
// there, not a fresh rendering of the widget.
inline QImage OnScreen(const QWidget& widget)
{
    const QWidget* top = widget.window();
    const QPoint at = widget.mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

inline QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no accessibility>");
}
