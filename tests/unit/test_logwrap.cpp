// The log view's wrapping, judged by its pixels: whatever appends, edits, scrolls and width changes
// it went through, once settled it paints what a fresh view of the same text paints at the same
// scroll position. Drawn in a real proportional face with characters of very different widths.
#include "ranging/logview.h"
#include "support/logview_testing.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QFont Proportional()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    return font;
}

class WrappedLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.setFont(Proportional());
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
    log.setCursorPosition(int(log.logText().size()));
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

}  // namespace
