// What an assistive tool's questions cost on a long log: the item at an offset for each kind of
// boundary, the items before and after it, a character's rectangle and the whole text, at offsets
// spread over the log. Prints the mean per question and the mean size of the answer.
//
//   build/bin/bench_logaccessible [entries=1000000]
#include "ranging/logview.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    LogView log;
    log.resize(600, 400);
    log.show();
    QApplication::processEvents();
    for (int i = 0; i < entries; ++i)
        log.appendToLastLine(QString::number(i % 1000 + 0.5, 'f', 3) + QStringLiteral("m(0.025s) "));
    QApplication::processEvents();
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&log)->textInterface();
    const int size = text->characterCount();
    std::printf("%d entries, %d characters\n", entries, size);
    auto offset = [&](int i) { return int((qint64(i) * 1'037'347) % size); };

    const struct {
        const char* name;
        QAccessible::TextBoundaryType type;
        int questions;  // a sentence or a paragraph of this log is the whole log
    } kinds[] = {{"character", QAccessible::CharBoundary, 20000},   {"word", QAccessible::WordBoundary, 20000},
                 {"line", QAccessible::LineBoundary, 20000},        {"sentence", QAccessible::SentenceBoundary, 3},
                 {"paragraph", QAccessible::ParagraphBoundary, 3}};
    QElapsedTimer timer;
    for (int i = 0; i < 1000; ++i) {  // the first questions load the boundary tables
        int start = 0;
        int end = 0;
        text->textAtOffset(offset(i), QAccessible::WordBoundary, &start, &end);
    }
    for (const auto& kind : kinds) {
        int start = 0;
        int end = 0;
        qint64 answered = 0;
        timer.start();
        for (int i = 0; i < kind.questions; ++i)
            answered += text->textAtOffset(offset(i), kind.type, &start, &end).size();
        const double at = timer.nsecsElapsed() / 1e3 / kind.questions;
        timer.start();
        for (int i = 0; i < kind.questions; ++i) {
            answered += text->textBeforeOffset(offset(i), kind.type, &start, &end).size();
            answered += text->textAfterOffset(offset(i), kind.type, &start, &end).size();
        }
        const double around = timer.nsecsElapsed() / 1e3 / kind.questions;
        std::printf("%-9s  at %10.2f us, before and after %10.2f us, answers of %.1f characters\n", kind.name, at,
                    around, double(answered) / (3 * kind.questions));
    }
    timer.start();
    for (int i = 0; i < 20000; ++i)
        text->characterRect(offset(i));
    std::printf("character rectangle  %.2f us\n", timer.nsecsElapsed() / 1e3 / 20000);
    timer.start();
    for (int i = 0; i < 20000; ++i)
        text->text(0, size);
    std::printf("whole text           %.3f us\n", timer.nsecsElapsed() / 1e3 / 20000);
    return 0;
}
