// One update of a value label, from the new text to its pixels in the window's backing store (and,
// on a real display, on the screen): a label whose text the console's paced labels show in a
// pacer's frame, against a plain QLabel given the text and repainted at once. Labels as in the
// window: 21-pixel bold orange readings in a 140 x 32 and a 117 x 32 label, and the 96-pixel large
// reading.
//
//   build/bin/bench_labels [updates=20000]
//
// The platform is QT_QPA_PLATFORM when set (xcb under Xvfb, say), offscreen otherwise.
#include "common/platform.h"
#include "ranging/framepacer.h"
#include "ranging/pacedlabels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Style {
    const char* name;
    int pixels;
    QString family;
    QSize size;  // empty: the width follows the text
    const char* unit;
};

void Configure(QLabel* label, const Style& style)
{
    QFont font = QApplication::font();
    if (!style.family.isEmpty())
        font.setFamily(style.family);
    font.setPixelSize(style.pixels);
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferNoShaping);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(234, 154, 66));
    label->setPalette(palette);
    label->setBackgroundRole(QPalette::Light);
    label->setAutoFillBackground(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (style.size.isValid())
        label->setFixedSize(style.size);
}

// Readings as a module streams them: the last digits change, now and then the width.
QString Text(int i, const char* unit)
{
    const int mm = 9000 + (i * 7) % 4000;
    return QString::number(mm / 1000.0, 'f', 3) + QString::fromLatin1(unit);
}

// Wall and CPU microseconds per update, the update being `set` then whatever shows it.
void Measure(const char* what, int updates, const std::function<void(int)>& update)
{
    for (int i = 0; i < 200; ++i)  // caches, glyphs, the backing store
        update(i);
    const double wall = Seconds(CLOCK_MONOTONIC);
    const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < updates; ++i)
        update(i);
    const double wallUs = (Seconds(CLOCK_MONOTONIC) - wall) / updates * 1e6;
    const double cpuUs = (Seconds(CLOCK_THREAD_CPUTIME_ID) - cpu) / updates * 1e6;
    std::printf("  %-34s %7.2f us per update (thread CPU %6.2f us)\n", what, wallUs, cpuUs);
}

// What a turn of the event loop does after the update: lays out a label whose width follows its
// text, paints the changed area and flushes it.
void Settle()
{
    QCoreApplication::sendPostedEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int updates = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const QString sans = ChineseSansFamily();
    std::printf("platform %s, %d updates per figure, value font %s\n", qPrintable(QGuiApplication::platformName()),
                updates, qPrintable(sans));

    const Style styles[] = {
        {"reading 21 px, 140 x 32", 21, sans, QSize(140, 32), "m"},
        {"reply time 21 px, 117 x 32", 21, sans, QSize(117, 32), "s"},
        {"large reading 96 px", 96, QStringLiteral("Cambria"), QSize(), "m"},
    };
    for (const Style& style : styles) {
        std::printf("%s:\n", style.name);
        // Both labels in one window, as in the tool bar: a paint flushes the window's backing store.
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        row->setSizeConstraint(QLayout::SetNoConstraint);  // the window keeps its size
        auto* paced = new QLabel(QStringLiteral("      "), &window);
        auto* plain = new QLabel(QStringLiteral("      "), &window);
        Configure(paced, style);
        Configure(plain, style);
        row->addWidget(paced);
        row->addWidget(plain);
        row->addStretch(1);
        window.resize(900, 160);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::printf("  (window not exposed)\n");
        FramePacer pacer(nullptr, 0);
        PacedLabels labels(&pacer);
        QTest::qWait(50);

        Measure("paced label", updates, [&](int i) {
            labels.setText(paced, Text(i, style.unit));
            pacer.runNow();  // as a reading's handler does: shows and paints the frame
            Settle();
        });
        Measure("plain QLabel::setText + repaint", updates, [&](int i) {
            plain->setText(Text(i, style.unit));
            Settle();
        });
        QCoreApplication::processEvents();
    }
    return 0;
}
