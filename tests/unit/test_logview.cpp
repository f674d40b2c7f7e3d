/*
 * Tests the log view, an editable scrolling log whose appends land in its text at once and reach
 * the screen only once the view settles. Each test drives the widget through keys, mouse,
 * clipboard or input-method events, then compares `logText()` with a plain string model. It also
 * compares `JoinedDisplay`, the display lines joined end to end, with that text. The compile-time
 * checks first pin every position to `qsizetype`. Later tests check wrapping, caret placement,
 * scrolling, widget settings and painting against a freshly built view.
 */
#include "ranging/logview.h"
#include "support/logview_testing.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <random>
#include <type_traits>
#include <utility>

namespace {

// A log measuring for days outgrows an int: every position in it is of the text's own size type.
template <typename T>
constexpr bool kIsPosition = std::is_same_v<T, qsizetype>;
// `declval` is used only in unevaluated `decltype`, so no `LogText` or `LogView` is built. These
// checks fail at compile time if any position getter returns `int`.
static_assert(kIsPosition<decltype(std::declval<LogText>().lineStart(0))>);
static_assert(kIsPosition<decltype(std::declval<LogText>().lineEnd(0))>);
static_assert(kIsPosition<decltype(std::declval<LogText>().positionAt(0, 0))>);
static_assert(kIsPosition<decltype(std::declval<LogText>().appendPosition())>);
static_assert(kIsPosition<decltype(std::declval<LogText>().replacedRange(0, 0).first)>);
static_assert(kIsPosition<decltype(std::declval<LogView>().cursorPosition())>);
static_assert(kIsPosition<decltype(std::declval<LogView>().anchorPosition())>);
static_assert(kIsPosition<decltype(std::declval<LogView>().displayLineStart(0))>);
static_assert(kIsPosition<decltype(std::declval<LogView>().displayLineEnd(0))>);
static_assert(kIsPosition<decltype(std::declval<LogView>().positionAt(QPoint()))>);
// `setCursorPosition(position, true)` is used below to extend a selection from the anchor, so the
// flag must stay a `bool` after a `qsizetype` position.
static_assert(std::is_same_v<decltype(&LogView::setCursorPosition), void (LogView::*)(qsizetype, bool)>);
static_assert(std::is_same_v<decltype(&LogView::replaceRange), void (LogView::*)(qsizetype, qsizetype, const QString&)>);

// `ASSERT_TRUE` inside a void helper returns only from the helper, so the calling test keeps
// running after a failed settle and reports the later mismatches too.
void showPending(const LogView& log)
{
    ASSERT_TRUE(SettleLog(log));
}

// The `int` is cast to `Qt::Key` so case tables can hold keys as plain `int`s alongside their
// modifiers.
void key(LogView& log, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&log, Qt::Key(k), modifiers);
}

// Tests using this fixture need a shown, exposed 400x200 view, because wrapping, caret lines and
// clicks depend on a real viewport width.
class ShownLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.resize(400, 200);
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    }
    LogView log;
};

TEST(LogView, AppendsAreInTheLogAtOnceAndOnScreenWithTheNextFrame)
{
    // The view is never shown, yet the appended text is in `logText()` at once; only the display
    // waits, as `hasPendingAppends()` reports.
    LogView log;
    log.appendToLastLine("1.000m ");
    log.appendToLastLine("2.000m ");
    EXPECT_EQ(log.logText(), "1.000m 2.000m ");
    EXPECT_TRUE(log.hasPendingAppends());
    showPending(log);
    EXPECT_EQ(JoinedDisplay(log), "1.000m 2.000m ");
}

TEST_F(ShownLog, AppendAfterTheUsersLineBreaksKeepsTheRule)
{
    struct Case {
        const char* typed;  // by the user, '\n' as Enter
        const char* after;  // once "a" and "b" are appended
    };
    // An append goes in front of one trailing line break the user typed. For example, typed
    // "x\n\n" plus "a" and "b" gives "x\nab\n": only the last break stays after the appended text.
    const Case cases[] = {
        {"", "ab"}, {"x", "xab"}, {"x\n", "xab\n"}, {"\n", "ab\n"}, {"x\n\n", "x\nab\n"}, {"x\ny", "x\nyab"},
    };
    for (const Case& c : cases) {
        log.clearLog();
        log.setFocus();
        // Each '\n' is typed as Return; every other character is clicked on its own.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            if (ch == u'\n')
                key(log, Qt::Key_Return);
            else
                QTest::keyClicks(&log, QString(ch));
        }
        ASSERT_EQ(log.logText(), QString::fromUtf8(c.typed));
        log.appendToLastLine("a");
        log.appendToLastLine("b");
        EXPECT_EQ(log.logText(), QString::fromUtf8(c.after)) << "typed: " << c.typed;
        showPending(log);
        EXPECT_EQ(JoinedDisplay(log), QString::fromUtf8(c.after)) << "typed: " << c.typed;
    }
}

// The display wraps the log as one line: every display line but a paragraph's last is as full as
// it can be, so there is no break on screen where the text has none, at any width.
TEST_F(ShownLog, DisplayWrapsTheLogAsOneLine)
{
    // At each width the wrapped lines, joined, must give back exactly the filled text.
    const QString text = FillLog(log, 3000);
    for (const int width : {400, 733, 1100, 250}) {
        log.resize(width, 200);
        // Processing events lets the resize re-wrap the log before its display lines are read.
        QCoreApplication::processEvents();
        ASSERT_EQ(log.logText(), text);
        ASSERT_EQ(JoinedDisplay(log), text) << "at width " << width;
        const QFontMetricsF metrics(log.font());
        for (int i = 0; i + 1 < log.displayLineCount(); ++i) {
            const QString line = log.displayLine(i);
            const QString nextWord = log.displayLine(i + 1).section(u' ', 0, 0);
            // A line without its hanging blank must fit the wrap width. Adding the next line's
            // first word must overflow it, or the line broke early. For example, "1.000m "
            // followed by "2.000m" that would still fit fails the check.
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), log.wrapWidth()) << "line " << i;
            EXPECT_GT(metrics.horizontalAdvance(line + nextWord), log.wrapWidth())
                << "line " << i << " at width " << width << " ends early: " << line.toStdString();
        }
    }
}

TEST_F(ShownLog, KeysEditTheTextAsShown)
{
    struct Case {
        const char* name;
        int cursor;  // where the caret is put first
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        const char* typed;  // then typed
        const char* after;
    };
    // Every case starts from "1.000m 2.000m " with the caret at `cursor`. "backspace" at 7 removes
    // the blank at 6, and Ctrl+Shift+Right from 0 selects "1.000m " so that "Z" replaces it.
    const Case cases[] = {
        {"type in the middle", 3, {}, "X", "1.0X00m 2.000m "},
        {"enter", 7, {{Qt::Key_Return, Qt::NoModifier}}, "", "1.000m \n2.000m "},
        {"shift+enter is a break too", 7, {{Qt::Key_Return, Qt::ShiftModifier}}, "", "1.000m \n2.000m "},
        {"backspace", 7, {{Qt::Key_Backspace, Qt::NoModifier}}, "", "1.000m2.000m "},
        {"delete", 0, {{Qt::Key_Delete, Qt::NoModifier}}, "", ".000m 2.000m "},
        {"select a word and replace it", 0, {{Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier}}, "Z",
         "Z2.000m "},
        {"select all and delete", 5, {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Delete, Qt::NoModifier}}, "", ""},
        {"home then type", 9, {{Qt::Key_Home, Qt::NoModifier}}, "H", "H1.000m 2.000m "},
        {"end then type", 0, {{Qt::Key_End, Qt::NoModifier}}, "E", "1.000m 2.000m E"},
        {"left twice then backspace", 7,
         {{Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Backspace, Qt::NoModifier}},
         "", "1.00m 2.000m "},
        {"undo takes nothing back", 7, {{Qt::Key_Z, Qt::ControlModifier}}, "", "1.000m 2.000m "},
    };
    for (const Case& c : cases) {
        log.clearLog();
        log.appendToLastLine("1.000m 2.000m ");
        showPending(log);
        log.setFocus();
        log.setCursorPosition(c.cursor);
        for (const auto& [k, modifiers] : c.keys)
            key(log, k, modifiers);
        QTest::keyClicks(&log, QString::fromUtf8(c.typed));
        EXPECT_EQ(log.logText(), QString::fromUtf8(c.after)) << c.name;
        EXPECT_EQ(JoinedDisplay(log), log.logText()) << c.name;
    }
}

// At a wrap the caret shows at the start of the next line; Backspace there deletes the blank in
// front of it, as in any wrapping editor, and the display follows.
TEST_F(ShownLog, BackspaceAtAWrapDeletesTheCharacterBeforeIt)
{
    QString model = FillLog(log, 200);
    ASSERT_GT(log.displayLineCount(), 3);
    const QString first = log.displayLine(0);
    // Joined display lines equal the text, so the first line's length is the position where the
    // second line starts.
    const int at = int(first.size());  // start of the second display line
    log.setFocus();
    log.setCursorPosition(at);
    key(log, Qt::Key_Backspace);
    // The model drops the hanging blank at the end of the first line.
    model.remove(at - 1, 1);
    EXPECT_EQ(log.logText(), model);
    EXPECT_EQ(JoinedDisplay(log), model);
}

TEST_F(ShownLog, RandomEditsAndAppendsKeepTheLogText)
{
    // A fixed seed makes every run replay the same sequence of edits.
    std::mt19937 random(20261217);
    QString model;
    // `pick(n)` returns 0 to n inclusive, so a position may be the text's end.
    auto pick = [&](int n) { return int(random() % unsigned(n + 1)); };
    log.setFocus();
    for (int step = 0; step < 300; ++step) {
        // Cases 0 and 1 both append, so appends make up two of the five choices.
        switch (random() % 5) {
        case 0:
        case 1: {
            const int entries = pick(300);
            for (int i = 0; i < entries; ++i) {
                log.appendToLastLine("3.141m ");
                // The model mirrors the append rule: a trailing break stays after the appended
                // entry.
                if (model.endsWith(u'\n'))
                    model.insert(model.size() - 1, "3.141m ");
                else
                    model += "3.141m ";
            }
            // Settling only some of the time lets later edits meet both pending and shown appends.
            if (random() % 2)
                showPending(log);
            break;
        }
        case 2: {
            const int at = pick(int(model.size()));
            log.setCursorPosition(at);
            key(log, Qt::Key_Return);
            model.insert(at, u'\n');
            break;
        }
        case 3: {
            const int from = pick(int(model.size()));
            // The selection length is capped at 3000 and at the text's end.
            const int to = from + pick(std::min<int>(3000, int(model.size()) - from));
            log.setCursorPosition(from);
            log.setCursorPosition(to, true);
            const bool backspace = random() % 2;
            key(log, backspace ? Qt::Key_Backspace : Qt::Key_Delete);
            // A selection is removed whole. With none, Delete takes the next character and
            // Backspace the previous one, and neither does anything at its end of the text.
            if (to > from)
                model.remove(from, to - from);
            else if (!backspace && from < model.size())
                model.remove(from, 1);
            else if (backspace && from > 0)
                model.remove(from - 1, 1);
            break;
        }
        case 4: {
            const int at = pick(int(model.size()));
            log.setCursorPosition(at);
            const QString typed = random() % 2 ? QStringLiteral("ab") : QStringLiteral("c d");
            QTest::keyClicks(&log, typed);
            model.insert(at, typed);
            break;
        }
        }
        // `ASSERT` stops at the first step whose text differs from the model, so the failing step
        // is reported.
        ASSERT_EQ(log.logText(), model) << "step " << step;
    }
    showPending(log);
    EXPECT_EQ(JoinedDisplay(log), model);
}

TEST_F(ShownLog, CopyCutAndPasteCarryTheLogText)
{
    const QString text = FillLog(log, 100);
    log.setCursorPosition(10);
    // The range 10 to 400 gives 390 characters, so `copy` and `cut` must take them across display
    // lines.
    log.setCursorPosition(400, true);  // across several display lines
    log.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text.mid(10, 390));
    log.cut();
    EXPECT_EQ(log.logText(), text.left(10) + text.mid(400));
    // The paste turns both "\r\n" and "\r" into '\n'. The result "p\nq\nr" is 5 characters, so the
    // caret ends at 10 + 5 = 15.
    QApplication::clipboard()->setText("p\r\nq\rr");
    log.paste();
    EXPECT_EQ(log.logText(), text.left(10) + "p\nq\nr" + text.mid(400));
    EXPECT_EQ(log.cursorPosition(), 15);
}

TEST_F(ShownLog, ClickPlacesTheCaretAndDragSelects)
{
    FillLog(log, 100);
    log.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QWidget* view = log.viewport();
    // Left of the text on the second display line: the caret goes to its start.
    const int lineHeight = QFontMetrics(log.font()).lineSpacing();
    // The y of 4 plus one and a half line heights is the middle of the second display line below
    // the 4-pixel top margin. An x of 1 lies left of any text.
    const QPoint secondLine(1, 4 + lineHeight + lineHeight / 2);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, secondLine);
    EXPECT_EQ(log.cursorPosition(), log.displayLine(0).size());
    // A drag to the far right of the third line selects the rest of the second and the third, up to
    // the blank the third wraps after, as in a plain text edit.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, secondLine);
    // An x past the viewport's width reaches beyond the third line's end.
    const QPoint thirdLineEnd(view->width() + 50, 4 + 2 * lineHeight + lineHeight / 2);
    // The move carries the held left button, so the view treats it as a drag.
    QMouseEvent move(QEvent::MouseMove, thirdLineEnd, view->mapToGlobal(thirdLineEnd), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, thirdLineEnd);
    ASSERT_TRUE(log.displayLine(2).endsWith(u' '));
    // The drag stops in front of the third line's hanging blank, so `chopped(1)` drops that blank
    // from the expected text.
    EXPECT_EQ(log.selectedText(), log.displayLine(1) + log.displayLine(2).chopped(1));
    // A double click selects one whole entry.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4 + lineHeight / 2));
    EXPECT_EQ(log.selectedText(), log.displayLine(0).section(u' ', 0, 0));
}

// As in a plain text edit, the margin is above the log's first line only: scrolled down, the top
// line starts at the edge and nothing of the line before it shows or takes a click.
TEST_F(ShownLog, ScrolledDownTheTopLineStartsAtTheEdge)
{
    FillLog(log, 500);
    ASSERT_GT(log.firstVisibleLine(), 0);
    const int lineHeight = QFontMetrics(log.font()).lineSpacing();
    QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    const int top = log.firstVisibleLine();
    // Summing the lengths of the lines above the top visible one gives that line's start position.
    qsizetype start = 0;
    for (int i = 0; i < top; ++i)
        start += log.displayLine(i).size();
    EXPECT_EQ(log.cursorPosition(), start);
    // One line height lower lands on the next display line, whose start follows the top line's
    // characters.
    QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, lineHeight + 1));
    EXPECT_EQ(log.cursorPosition(), start + log.displayLine(top).size());
}

TEST_F(ShownLog, InputMethodTextIsTyped)
{
    log.appendToLastLine("1.000m ");
    showPending(log);
    log.setFocus();
    log.setCursorPosition(0);
    // A composing string leaves the log's text alone. Only the commit inserts, here at position 0
    // in front of the entry.
    QInputMethodEvent preedit(QStringLiteral("ce"), {});
    QApplication::sendEvent(&log, &preedit);
    EXPECT_EQ(log.logText(), "1.000m ");  // composing is not text yet
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("测距"));
    QApplication::sendEvent(&log, &commit);
    EXPECT_EQ(log.logText(), QStringLiteral("测距1.000m "));
}

TEST(LogView, ClearEmptiesShownAndPendingText)
{
    LogView log;
    // `clearLog` must drop the pending append as well, leaving one empty display line once
    // settled.
    FillLog(log, 1000);
    log.appendToLastLine("pending ");
    log.clearLog();
    EXPECT_EQ(log.logText(), "");
    showPending(log);
    EXPECT_EQ(log.displayLineCount(), 1);
    EXPECT_EQ(log.displayLine(0), "");
    log.appendToLastLine("1.000m ");
    showPending(log);
    EXPECT_EQ(log.logText(), "1.000m ");
    EXPECT_EQ(JoinedDisplay(log), "1.000m ");
}

TEST(LogView, FollowsTheEndOnlyWhenItWasThere)
{
    LogView log;
    log.resize(300, 120);
    log.show();
    QScrollBar* bar = log.verticalScrollBar();
    // In every round the view was at the end before filling, so it must still be at the end after.
    for (int round = 0; round < 3; ++round) {
        FillLog(log, 500);
        ASSERT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum()) << "round " << round;
    }
    // Once the user has scrolled away from the end, appends must not move the view.
    bar->setValue(0);  // the user reads the start
    FillLog(log, 500);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(log.firstVisibleLine(), 0);
    bar->setValue(bar->maximum());  // and goes back to the end
    FillLog(log, 500);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(LogView, IsAnEditableBorderlessLogWithAScrollBar)
{
    LogView log;
    // These settings are read from an unshown view, so they are the widget's own defaults.
    EXPECT_EQ(log.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(log.frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(log.focusPolicy() & Qt::ClickFocus);
    EXPECT_TRUE(log.testAttribute(Qt::WA_InputMethodEnabled));
}

}  // namespace

// What a view paints after appends and scrolls is what a fresh view of the same text paints.
TEST_F(ShownLog, PaintsWhatAFreshViewOfTheSameTextPaints)
{
    // Painting after fills and after a scroll to value 3 must match a new view built from the same
    // text.
    FillLog(log, 300);
    EXPECT_EQ(PaintedLog(log), PaintedFreshLog(log));
    log.verticalScrollBar()->setValue(3);
    EXPECT_EQ(PaintedLog(log), PaintedFreshLog(log));
}
