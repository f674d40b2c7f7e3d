#include "ranging/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <random>

namespace {

// Runs the event loop until the gathered appends are shown (the next frame), however busy the
// machine is.
void showPending(const LogView& log)
{
    QElapsedTimer timer;
    timer.start();
    while (log.hasPendingAppends() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    ASSERT_FALSE(log.hasPendingAppends());
}

void key(LogView& log, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QApplication::sendEvent(&log, &press);
}

void pressEnter(LogView& log)
{
    key(log, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

// Document position of a position in the log text. A block boundary is a soft break when the log
// text has no '\n' there (blocks never hold '\n'). At a soft break the later position is taken, the
// start of the continued paragraph.
int documentPosition(const LogView& log, int logical)
{
    const QString text = log.logText();
    int found = -1;
    int start = 0;
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
        if (block != log.document()->begin() && start < text.size() && text[start] == u'\n')
            ++start;
        const int length = block.length() - 1;
        if (logical >= start && logical <= start + length)
            found = block.position() + logical - start;
        start += length;
    }
    return found;
}

void select(LogView& log, int logicalFrom, int logicalTo)
{
    QTextCursor cursor(log.document());
    cursor.setPosition(documentPosition(log, logicalFrom));
    cursor.setPosition(documentPosition(log, logicalTo), QTextCursor::KeepAnchor);
    log.setTextCursor(cursor);
}

// A log of `entries` readings, flushed to the display.
QString fillLog(LogView& log, int entries)
{
    QString expected;
    for (int i = 0; i < entries; ++i) {
        const QString entry = QString::number(i % 1000 + 0.5, 'f', 3) + QStringLiteral("m ");
        log.appendToLastLine(entry);
        expected += entry;
    }
    showPending(log);
    return expected;
}

TEST(LogView, AppendRules)
{
    struct Case {
        const char* before;  // typed by the user
        const char* after;   // after appending "a" and then "b"
    };
    const Case cases[] = {
        {"", "ab"},
        {"x", "xab"},
        {"x\n", "xab\n"},
        {"\n", "ab\n"},
        {"x\n\n", "x\nab\n"},
        {"x\ny", "x\nyab"},
        {"x\n y ", "x\n y ab"},
    };
    for (const Case& c : cases) {
        LogView log;
        log.insertPlainText(QString::fromUtf8(c.before));
        ASSERT_EQ(log.logText(), QString::fromUtf8(c.before));
        log.appendToLastLine("a");
        log.appendToLastLine("b");
        EXPECT_EQ(log.logText(), QString::fromUtf8(c.after)) << "pending, before: " << c.before;
        showPending(log);
        EXPECT_EQ(log.logText(), QString::fromUtf8(c.after)) << "shown, before: " << c.before;
        EXPECT_EQ(log.toPlainText(), QString::fromUtf8(c.after));
    }
}

// The console never appends a line break, but a text holding one must keep the append rule.
TEST(LogView, AppendedLineBreaksAreLineBreaks)
{
    struct Case {
        const char* before;  // typed by the user
        const char* middle;  // appended between "w" and "c"
        const char* after;
    };
    const Case cases[] = {
        {"x", "a\nb", "xwa\nbc"},
        {"x\n", "a\r\nb", "xwa\nbc\n"},
        {"", "a\rb\n", "wa\nbc\n"},  // the text now ends with a break
    };
    for (const Case& c : cases) {
        LogView log;
        log.insertPlainText(QString::fromUtf8(c.before));
        log.appendToLastLine("w");
        log.appendToLastLine(QString::fromUtf8(c.middle));
        log.appendToLastLine("c");
        EXPECT_EQ(log.logText(), QString::fromUtf8(c.after)) << "before: " << c.before;
        showPending(log);
        EXPECT_EQ(log.logText(), QString::fromUtf8(c.after)) << "shown, before: " << c.before;
    }
}

TEST(LogView, AppendsWaitForTheFrameButAreInTheLogText)
{
    LogView log;
    log.appendToLastLine("1.000m ");
    log.appendToLastLine("2.000m ");
    EXPECT_EQ(log.logText(), "1.000m 2.000m ");
    EXPECT_TRUE(log.hasPendingAppends());
    EXPECT_EQ(log.toPlainText(), "");  // not shown yet
    showPending(log);
    EXPECT_EQ(log.toPlainText(), "1.000m 2.000m ");
}

TEST(LogView, LongLogIsShownInShortParagraphsButStaysOneLine)
{
    LogView log;
    const QString expected = fillLog(log, 3000);  // 24,000 characters
    EXPECT_EQ(log.logText(), expected);
    EXPECT_FALSE(log.logText().contains(u'\n'));
    EXPECT_GE(log.document()->blockCount(), 6);
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length() - 1, 4096);
        EXPECT_TRUE(block.text().endsWith(u' ')) << "cut inside an entry";
    }
}

TEST(LogView, EntryWithoutBlanksIsCutAnywhere)
{
    LogView log;
    const QString big(10000, u'7');
    log.appendToLastLine(big);
    showPending(log);
    EXPECT_EQ(log.logText(), big);
    EXPECT_EQ(log.document()->blockCount(), 3);
}

// User edits in the middle of a long log change the log text exactly as they change what is shown.
class LongLogEdit : public ::testing::Test {
protected:
    void SetUp() override { model = fillLog(log, 3000); }
    void expectModel(const char* what)
    {
        EXPECT_EQ(log.logText(), model) << what;
        // Later appends still go to the end.
        log.appendToLastLine("9.999m ");
        model += "9.999m ";
        showPending(log);
        EXPECT_EQ(log.logText(), model) << what << ", then an append";
    }
    // Logical position of the start of the n-th display paragraph.
    int paragraphStart(int n)
    {
        int chars = 0;
        QTextBlock block = log.document()->begin();
        for (int i = 0; i < n; ++i, block = block.next())
            chars += block.length() - 1;
        return chars;
    }
    LogView log;
    QString model;
};

TEST_F(LongLogEdit, EnterInsideAParagraph)
{
    const int at = paragraphStart(2) + 100;
    select(log, at, at);
    pressEnter(log);
    model.insert(at, u'\n');
    expectModel("enter");
}

TEST_F(LongLogEdit, EnterAtTheStartOfAContinuedParagraph)
{
    const int at = paragraphStart(3);
    select(log, at, at);
    pressEnter(log);
    model.insert(at, u'\n');
    expectModel("enter at paragraph start");
    // A second Enter on the empty line it left.
    select(log, at + 1, at + 1);
    pressEnter(log);
    model.insert(at + 1, u'\n');
    expectModel("second enter");
}

TEST_F(LongLogEdit, PasteWithLineBreaks)
{
    const int at = paragraphStart(1) + 50;
    select(log, at, at);
    QApplication::clipboard()->setText("p\r\nq\nr");
    log.paste();
    model.insert(at, "p\nq\nr");
    expectModel("paste");
}

TEST_F(LongLogEdit, DeletionsAcrossContinuedParagraphs)
{
    struct Case {
        int fromParagraph, fromOffset, toParagraph, toOffset;
    };
    const Case cases[] = {
        {1, 30, 2, 40},   // middle to middle
        {1, 0, 2, 40},    // from a paragraph start
        {1, 30, 3, 0},    // up to a paragraph start
        {0, 0, 4, 10},    // from the very start
        {2, 0, 3, 0},     // a whole paragraph
    };
    for (const Case& c : cases) {
        log.clearLog();
        model = fillLog(log, 3000);
        const int from = paragraphStart(c.fromParagraph) + c.fromOffset;
        const int to = paragraphStart(c.toParagraph) + c.toOffset;
        select(log, from, to);
        key(log, Qt::Key_Delete);
        model.remove(from, to - from);
        expectModel("delete");
    }
}

TEST_F(LongLogEdit, DeletingAcrossAUserLineBreakJoinsTheLines)
{
    const int at = paragraphStart(2) + 5;
    select(log, at, at);
    pressEnter(log);
    model.insert(at, u'\n');
    // Select from the previous paragraph over the user's break into the next one.
    const int from = paragraphStart(1) + 7;
    select(log, from, at + 3);
    key(log, Qt::Key_Delete);
    model.remove(from, at + 3 - from);
    expectModel("delete over a user break");
}

TEST_F(LongLogEdit, BackspaceAtAParagraphStartKeepsTheText)
{
    const int at = paragraphStart(2);
    select(log, at, at);
    key(log, Qt::Key_Backspace);
    EXPECT_EQ(log.logText(), model);
    expectModel("backspace");
}

TEST_F(LongLogEdit, ShiftEnterIsALineBreak)
{
    const int at = paragraphStart(1) + 3;
    select(log, at, at);
    key(log, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
    model.insert(at, u'\n');
    expectModel("shift+enter");
}

TEST_F(LongLogEdit, CopyCarriesTheLogText)
{
    const int from = paragraphStart(1) - 20;
    const int to = paragraphStart(2) + 20;
    select(log, from, to);
    log.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), model.mid(from, to - from));
}

TEST(LogView, EnterAtTheEndThenAppendGoesBeforeTheBreak)
{
    LogView log;
    log.appendToLastLine("1.000m ");
    showPending(log);
    log.moveCursor(QTextCursor::End);
    pressEnter(log);
    log.appendToLastLine("2.000m ");
    EXPECT_EQ(log.logText(), "1.000m 2.000m \n");
    showPending(log);
    EXPECT_EQ(log.logText(), "1.000m 2.000m \n");
}

// Appends, Enter, deletions over any span and pastes in random order, checked against a plain string.
TEST(LogView, RandomEditsKeepTheLogText)
{
    std::mt19937 random(20240611);
    LogView log;
    QString model;
    bool waiting = false;  // appends not shown yet
    auto pick = [&](int n) { return int(random() % unsigned(n + 1)); };
    auto show = [&] {
        if (waiting)
            showPending(log);
        waiting = false;
    };
    for (int step = 0; step < 200; ++step) {
        switch (random() % 5) {
        case 0:
        case 1: {
            const int entries = pick(700);
            for (int i = 0; i < entries; ++i) {
                log.appendToLastLine("3.141m ");
                if (model.endsWith(u'\n'))
                    model.insert(model.size() - 1, "3.141m ");
                else
                    model += "3.141m ";
            }
            waiting = entries > 0;
            break;
        }
        case 2: {
            show();
            const int at = pick(model.size());
            select(log, at, at);
            pressEnter(log);
            model.insert(at, u'\n');
            break;
        }
        case 3: {
            show();
            const int from = pick(model.size());
            const int to = from + pick(std::min<int>(9000, model.size() - from));
            select(log, from, to);
            const bool backspace = random() % 2;
            // Where a soft break is, the cursor sits at the start of the continued paragraph.
            const QTextCursor cursor = log.textCursor();
            const bool softStart = cursor.atBlockStart() && !cursor.atStart() && from > 0
                                   && model[from - 1] != u'\n';
            key(log, backspace ? Qt::Key_Backspace : Qt::Key_Delete);
            if (to > from)
                model.remove(from, to - from);
            else if (!backspace && from < model.size())
                model.remove(from, 1);
            else if (backspace && from > 0 && !softStart)
                model.remove(from - 1, 1);
            // Backspace over a soft break only joins the paragraphs on screen.
            break;
        }
        case 4: {
            show();
            const int at = pick(model.size());
            select(log, at, at);
            const QString typed = random() % 2 ? QStringLiteral("a\nb") : QStringLiteral("c");
            log.insertPlainText(typed);
            model.insert(at, typed);
            break;
        }
        }
        ASSERT_EQ(log.logText(), model) << "step " << step;
    }
    show();
    EXPECT_EQ(log.logText(), model);
}

TEST(LogView, UserEditsWhileEntriesWait)
{
    LogView log;
    QString model = fillLog(log, 1000);
    log.appendToLastLine("7.000m ");
    select(log, 10, 10);
    pressEnter(log);
    model.insert(10, u'\n');
    EXPECT_EQ(log.logText(), model + "7.000m ");
    // Enter at the end of what is shown: the waiting entry lands in front of that break, as it
    // would have had it been shown before the key was pressed.
    log.moveCursor(QTextCursor::End);
    pressEnter(log);
    EXPECT_EQ(log.logText(), model + "7.000m \n");
    showPending(log);
    EXPECT_EQ(log.logText(), model + "7.000m \n");
}

TEST(LogView, ClearEmptiesShownAndPendingText)
{
    LogView log;
    fillLog(log, 1000);
    log.appendToLastLine("pending ");
    log.clearLog();
    EXPECT_EQ(log.logText(), "");
    showPending(log);
    EXPECT_EQ(log.logText(), "");
    EXPECT_EQ(log.toPlainText(), "");
    log.appendToLastLine("1.000m ");
    showPending(log);
    EXPECT_EQ(log.logText(), "1.000m ");
    // Still a log after the clear: no undo of the console's entries, user breaks stay hard.
    EXPECT_FALSE(log.document()->isUndoRedoEnabled());
    fillLog(log, 1000);
    select(log, 4200, 4200);
    pressEnter(log);
    EXPECT_EQ(log.logText().count(u'\n'), 1);
}

TEST(LogView, FollowsTheEndOnlyWhenItWasThere)
{
    LogView log;
    log.resize(300, 120);
    log.show();
    QScrollBar* bar = log.verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        fillLog(log, 500);
        ASSERT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum()) << "round " << round;
    }
    bar->setValue(0);  // the user reads the start
    fillLog(log, 500);
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum());  // and goes back to the end
    fillLog(log, 500);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(LogView, IsAnEditableBorderlessWrappingText)
{
    LogView log;
    EXPECT_FALSE(log.isReadOnly());
    EXPECT_EQ(log.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(log.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log.frameShape(), QFrame::NoFrame);
}

}  // namespace
