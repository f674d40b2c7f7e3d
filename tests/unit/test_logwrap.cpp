// The log view's wrapping, judged by its pixels: whatever appends, edits, scrolls and width changes
// it went through, once settled it paints what a fresh view of the same text paints at the same
// scroll position. Drawn in a real proportional face with characters of very different widths.
#include "ranging/logview.h"
#include "support/logview_testing.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <random>

namespace {

// More text than a width change wraps at once, so that new widths show provisional lines first.
constexpr int kLongLog = 40'000;

const QStringList kEntries = {QStringLiteral("12.345m(0.025s) "), QStringLiteral("9.876m "), QStringLiteral("iiii "),
                              QStringLiteral("WWmW "), QStringLiteral("测距模块 "), QStringLiteral("1.1m(1) ")};

class WrappedLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.setFont(ProportionalLogFont(13));
        log.resize(420, 240);
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    }

    // Makes the view's wrap width `width` pixels, whatever its margins and scroll bar take.
    void setWrapWidth(qreal width)
    {
        log.resize(log.width() + int(std::ceil(width)) - int(log.wrapWidth()), log.height());
        ASSERT_TRUE(SettleLog(log));
        ASSERT_GE(log.wrapWidth(), width);
        ASSERT_LT(log.wrapWidth(), width + 1);
    }

    qreal widthOf(const QString& s) const { return QFontMetricsF(log.font()).horizontalAdvance(s); }

    void expectFreshPixels(const std::string& where)
    {
        ASSERT_TRUE(SettleLog(log)) << where;
        const QImage painted = PaintedLog(log);
        ASSERT_FALSE(painted.isNull());
        EXPECT_TRUE(painted == PaintedFreshLog(log)) << where << ": top line " << log.firstVisibleLine() << " of "
                                                     << log.displayLineCount() << ", width " << log.width();
    }

    // Each line in view is as full as the width allows: the next line's first word would not fit.
    void expectVisibleLinesWrapped()
    {
        const int whole = (log.viewport()->height() - 4) / QFontMetrics(log.font()).lineSpacing();
        const int last = std::min(log.displayLineCount() - 1, log.firstVisibleLine() + whole + 1);
        for (int i = log.firstVisibleLine(); i < last; ++i) {
            const QString line = log.displayLine(i);
            const QString next = log.displayLine(i + 1);
            ASSERT_LE(widthOf(line.trimmed()), log.wrapWidth()) << "line " << i << " runs past the edge";
            const bool broken = !line.contains(u' ');  // a word too long for a line, broken anywhere
            const QString nextWord = broken ? next.left(1) : next.section(u' ', 0, 0);
            ASSERT_GT(widthOf(line + nextWord), log.wrapWidth()) << "line " << i << " ends early: " << line.toStdString();
        }
    }

    void fill(int entries)
    {
        for (int i = 0; i < entries; ++i)
            log.appendToLastLine(kEntries[i % kEntries.size()]);
        ASSERT_TRUE(SettleLog(log));
    }

    LogView log;
};

// The user typed a word at the end of the log; the next entry joins it, and the joined word wraps as
// a whole. The line it left shows no trace of it.
TEST_F(WrappedLog, AnAppendThatJoinsTheUsersWordAndWrapsItLeavesNoGhost)
{
    const QString entries = QStringLiteral("1.234m 1.234m 1.234m 1.234m ");
    // The width holds the four entries and the typed word, but not the word with the next entry.
    ASSERT_NO_FATAL_FAILURE(setWrapWidth(widthOf(entries + QStringLiteral("note12"))));
    for (int i = 0; i < 4; ++i)
        log.appendToLastLine(QStringLiteral("1.234m "));
    ASSERT_TRUE(SettleLog(log));
    log.setFocus();
    log.setCursorPosition(log.logText().size());
    QTest::keyClicks(&log, QStringLiteral("note"));
    ASSERT_TRUE(SettleLog(log));
    ASSERT_EQ(log.displayLineCount(), 1);
    PaintedLog(log);  // what was on screen before the append

    log.appendToLastLine(QStringLiteral("12.345m "));
    ASSERT_TRUE(SettleLog(log));
    ASSERT_EQ(log.displayLineCount(), 2);
    EXPECT_EQ(log.displayLine(1), QStringLiteral("note12.345m "));
    ASSERT_NO_FATAL_FAILURE(expectFreshPixels("after the append"));
}

// The width holds "i mmmm": "i mmmmWW" shows as [i ][mmmm][WW], and with the "WW" deleted the
// first line takes "mmmm" back, as a fresh wrap does.
TEST_F(WrappedLog, DeletingAtALinesStartLetsTheLineTwoAboveTakeTheWordBack)
{
    ASSERT_NO_FATAL_FAILURE(setWrapWidth(widthOf(QStringLiteral("i mmmm"))));
    log.appendToLastLine(QStringLiteral("i mmmmWW"));
    ASSERT_TRUE(SettleLog(log));
    ASSERT_EQ(JoinedDisplay(log), QStringLiteral("i mmmmWW"));
    ASSERT_EQ(log.displayLineCount(), 3);
    ASSERT_EQ(log.displayLine(1), QStringLiteral("mmmm"));
    log.setFocus();
    log.setCursorPosition(6);
    log.setCursorPosition(8, true);
    QTest::keyClick(&log, Qt::Key_Delete);
    ASSERT_EQ(log.logText(), QStringLiteral("i mmmm"));
    ASSERT_TRUE(SettleLog(log));
    EXPECT_EQ(log.displayLineCount(), 1);
    ASSERT_NO_FATAL_FAILURE(expectFreshPixels("after the delete"));
}

// A long log at a new width shows its lines in view at once, provisionally; clicks and typing work
// on those lines, further width changes may come before the exact wrap, and once it has come the
// view is a fresh view's.
TEST_F(WrappedLog, ProvisionalLinesTakeClicksAndTypingAndSettleToAFreshViewsLines)
{
    fill(kLongLog);
    QScrollBar* bar = log.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    log.resize(log.width() - 97, log.height());
    ASSERT_TRUE(log.hasPendingWrap()) << "a long log is not wrapped whole at once";
    log.resize(log.width() + 31, log.height());  // while the first is pending
    ASSERT_TRUE(log.hasPendingWrap());
    // Lines scrolled into view are wrapped at the view's width before they are shown.
    bar->setValue(bar->value() / 3);
    ASSERT_TRUE(log.hasPendingWrap());
    ASSERT_NO_FATAL_FAILURE(expectVisibleLinesWrapped());

    const int lineHeight = QFontMetrics(log.font()).lineSpacing();
    const int line = log.firstVisibleLine() + 2;
    const QString shown = log.displayLine(line);
    QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 2 * lineHeight + lineHeight / 2));
    const qsizetype at = log.cursorPosition();
    EXPECT_TRUE(log.logText().mid(at).startsWith(shown)) << "the click lands at the start of the line clicked";
    const QString before = log.logText();
    QTest::keyClicks(&log, QStringLiteral("W i"));
    EXPECT_EQ(log.logText(), before.left(at) + QStringLiteral("W i") + before.mid(at));
    EXPECT_EQ(JoinedDisplay(log), log.logText());
    ASSERT_NO_FATAL_FAILURE(expectFreshPixels("after typing on a provisional line"));

    // Following the end, as continuous measurement does, with readings arriving during the wrap.
    bar->setValue(bar->maximum());
    log.resize(log.width() - 150, log.height());
    for (int i = 0; i < 50; ++i)
        log.appendToLastLine(kEntries[size_t(i) % kEntries.size()]);
    EXPECT_TRUE(log.followsEnd());
    ASSERT_NO_FATAL_FAILURE(expectFreshPixels("following the end"));
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Two widths in turn, as the large reading's width changes: once both have been seen, either is shown
// exact at once, readings appended meanwhile included.
TEST_F(WrappedLog, AWidthThatComesBackIsShownExactAtOnce)
{
    fill(kLongLog);
    const int narrow = log.width() - 120;
    const int wide = log.width();
    log.resize(narrow, log.height());
    ASSERT_TRUE(SettleLog(log));
    log.resize(wide, log.height());
    ASSERT_TRUE(SettleLog(log));
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 30; ++i)
            log.appendToLastLine(kEntries[size_t(i + round) % kEntries.size()]);
        log.resize(round % 2 ? wide : narrow, log.height());
        EXPECT_FALSE(log.hasPendingWrap()) << "round " << round;
        ASSERT_NO_FATAL_FAILURE(expectFreshPixels("round " + std::to_string(round)));
    }
    // A digit typed over another in a line in view leaves that line's breaks as they were, at both
    // widths: what either width shows next is the new digit.
    const QString line = log.displayLine(log.firstVisibleLine() + 1);
    const int at = int(log.logText().lastIndexOf(line)) + int(line.indexOf(u'.')) - 1;
    ASSERT_TRUE(log.logText().at(at).isDigit());
    log.setCursorPosition(at);
    log.setCursorPosition(at + 1, true);
    log.insertText(log.logText().at(at) == u'7' ? QStringLiteral("3") : QStringLiteral("7"));
    ASSERT_EQ(log.displayLine(log.firstVisibleLine() + 1).size(), line.size());
    for (const int width : {narrow, wide, narrow}) {
        log.resize(width, log.height());
        ASSERT_NO_FATAL_FAILURE(expectFreshPixels("after the edit, at " + std::to_string(width)));
    }
}

// The log's scroll bar keeps a picture of itself for when the log moves; it shows what the scroll
// bar of a standard scroll area in the same state and window shows, before and after the log's width
// changes.
TEST(LogScrollBar, LooksAsAStandardOne)
{
    QWidget window;
    window.resize(900, 260);
    LogView log(&window);
    log.setGeometry(0, 0, 420, 240);
    QAbstractScrollArea standard(&window);
    standard.setFrameShape(QFrame::NoFrame);
    standard.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 2000; ++i)
        log.appendToLastLine(QStringLiteral("12.345m(0.025s) "));
    ASSERT_TRUE(SettleLog(log));
    QScrollBar* bar = log.verticalScrollBar();
    QScrollBar* plain = standard.verticalScrollBar();
    for (const int width : {420, 360}) {
        log.resize(width, log.height());
        standard.setGeometry(450, 0, width, log.height());
        ASSERT_TRUE(SettleLog(log));
        for (const int value : {bar->maximum(), bar->maximum() / 3}) {
            bar->setValue(value);
            plain->setRange(bar->minimum(), bar->maximum());
            plain->setPageStep(bar->pageStep());
            plain->setValue(bar->value());
            const QRect place(bar->mapTo(&log, QPoint(0, 0)), bar->size());
            const QImage shown = PaintedLog(log).copy(place);
            const QPoint at = plain->mapTo(&window, QPoint(0, 0));
            const QImage expected = window.screen()
                                        ->grabWindow(window.winId(), at.x(), at.y(), plain->width(), plain->height())
                                        .toImage()
                                        .convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(shown == expected) << "width " << width << ", value " << value;
        }
    }
}

// Any sequence of appends, edits, scrolls and width changes, some changes coming while a wrap is
// pending: each time the view settles, its pixels are a fresh view's.
TEST_F(WrappedLog, AnySequenceOfChangesPaintsWhatAFreshViewPaints)
{
    fill(kLongLog);
    std::mt19937 random(20270115);
    auto pick = [&](int n) { return int(random() % unsigned(n + 1)); };
    QScrollBar* bar = log.verticalScrollBar();
    const QStringList typed = {QStringLiteral("W"), QStringLiteral("i i"), QStringLiteral("mmmmmmmmmmmmmmmmmmmmmmmmmmmm"),
                               QStringLiteral("测"), QStringLiteral(" "), QStringLiteral("\n")};
    int pending = 0;
    for (int step = 0; step < 160; ++step) {
        const std::string where = "step " + std::to_string(step);
        switch (random() % 7) {
        case 0: {
            const int entries = 1 + pick(40);
            for (int i = 0; i < entries; ++i)
                log.appendToLastLine(kEntries[pick(int(kEntries.size()) - 1)]);
            break;
        }
        case 1: {
            // Near what is on screen, where a user types.
            const int line = std::min(log.displayLineCount() - 1, log.firstVisibleLine() + pick(8));
            QString before;
            const int at = int(log.logText().indexOf(log.displayLine(line))) + pick(int(log.displayLine(line).size()));
            log.setCursorPosition(std::max(0, at));
            const QString text = typed[pick(int(typed.size()) - 1)];
            if (text == u"\n")
                QTest::keyClick(&log, Qt::Key_Return);
            else
                log.insertText(text);
            break;
        }
        case 2: {
            const int from = std::max(0, int(log.logText().indexOf(log.displayLine(log.firstVisibleLine()))) + pick(200));
            log.setCursorPosition(from);
            log.setCursorPosition(from + pick(60), true);
            QTest::keyClick(&log, Qt::Key_Delete);
            break;
        }
        case 3:
            bar->setValue(pick(bar->maximum()));
            break;
        case 4:
            bar->setValue(bar->maximum());
            break;
        case 5:
            log.resize(200 + pick(500), 120 + pick(200));
            pending += log.hasPendingWrap() ? 1 : 0;
            break;
        case 6:
            if (random() % 3 == 0)
                ASSERT_NO_FATAL_FAILURE(expectFreshPixels(where));
            else
                QTest::qWait(pick(30));
            break;
        }
        ASSERT_EQ(JoinedDisplay(log), log.logText()) << where;
    }
    ASSERT_NO_FATAL_FAILURE(expectFreshPixels("at the end"));
    EXPECT_GT(pending, 3) << "width changes that left a wrap pending";
}

}  // namespace
