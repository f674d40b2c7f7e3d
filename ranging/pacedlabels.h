#pragma once
// Labels whose new texts are shown in a pacer's frames: a lone reading at once, after its handler
// has run, a burst of readings once per frame instead of once per reading. Each label keeps the text
// it shows, so its painting and what it tells assistive tools are the label's own; the newest text
// waits here until the frame.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class FramePacer;
class QLabel;

class PacedLabels : public QObject {
    Q_OBJECT
public:
    explicit PacedLabels(FramePacer* pacer, QObject* parent = nullptr);
    // `label` shows `text` from the next frame on, hidden or not.
    void setText(QLabel* label, const QString& text);

private:
    void showFrame();
    FramePacer* m_pacer;
    struct Newest {
        QPointer<QLabel> label;
        QString text;
    };
    QList<Newest> m_newest;  // one entry per label with a text still to show
};
