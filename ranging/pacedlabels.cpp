#include "ranging/pacedlabels.h"

#include "ranging/framepacer.h"

#include <QLabel>

#include <utility>

PacedLabels::PacedLabels(FramePacer* pacer, QObject* parent) : QObject(parent), m_pacer(pacer)
{
    connect(m_pacer, &FramePacer::frame, this, &PacedLabels::showFrame);
}

void PacedLabels::setText(QLabel* label, const QString& text)
{
    for (Newest& newest : m_newest) {
        if (newest.label == label) {
            newest.text = text;
            m_pacer->request();
            return;
        }
    }
    m_newest.append({label, text});
    m_pacer->request();
}

// A hidden label takes its text too, so that it shows the newest one when it is shown.
void PacedLabels::showFrame()
{
    const QList<Newest> newest = std::exchange(m_newest, {});
    for (const Newest& entry : newest)
        if (entry.label && entry.label->text() != entry.text)
            entry.label->setText(entry.text);
}

#include "moc_pacedlabels.cpp"
