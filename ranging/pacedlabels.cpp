/*
 * Each setText keeps the newest text for its label in m_newest, replacing any text still waiting
 * for that label, and asks the pacer for a frame. showFrame then writes the whole batch.
 */
#include "ranging/pacedlabels.h"

#include "ranging/framepacer.h"

#include <QLabel>

#include <algorithm>
#include <utility>

PacedLabels::PacedLabels(FramePacer* pacer, QObject* parent) : QObject(parent), m_pacer(pacer)
{
    connect(m_pacer, &FramePacer::frame, this, &PacedLabels::showFrame);
}

void PacedLabels::setText(QLabel* label, const QString& text)
{
    const auto waiting = std::find_if(m_newest.begin(), m_newest.end(),
                                      [label](const Newest& newest) { return newest.label == label; });
    if (waiting != m_newest.end())
        waiting->text = text;
    else
        m_newest.append({label, text});
    m_pacer->request();
}

// A hidden label takes its text too, so that it shows the newest one when it is shown.
void PacedLabels::showFrame()
{
    // The list is emptied before the loop runs, so a text set during the loop waits in the fresh
    // list for the next frame; a label that was destroyed, with its QPointer now null, is skipped.
    const QList<Newest> newest = std::exchange(m_newest, {});
    for (const Newest& entry : newest)
        if (entry.label && entry.label->text() != entry.text)
            entry.label->setText(entry.text);
}

#include "moc_pacedlabels.cpp"
