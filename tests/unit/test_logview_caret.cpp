// The log view's selection, caret and composing text, checked by what it paints and what it tells an
// input method, in a proportional face with characters of very different widths.
#include "ranging/logtext.h"
#include "ranging/logview.h"
#include "support/logview_testing.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextCharFormat>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Entries of wide and narrow characters: wraps after blanks, one between ideographs, one inside a
// word too long for a line, and a line the user broke.
const QString kText = QStringLiteral(
    "12.345m(30) 9.876m(31) 1.1m(2) WWW.mmm(4) iiii.lll(5) 测距测距 12.345m(34) 12.345m(30) 9.876m(31) "
    "1.1m(2) WWW.mmm(4) iiii.lll(5) 测距测距 12.345m(34) abcdefghijklmnopqrstuvwxyzabcdefghijklmnop end\n"
    "1.1m(2) 12.345m(30) 9.876m(31) WWW.mmm(4)");

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool IsIdeograph(QChar c)
{
    return c.unicode() >= 0x3000;
}

bool IsLatinLetter(QChar c)
{
    return c.isLetter() && !IsIdeograph(c);
}

class CaretLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.setFont(ProportionalLogFont());
        log.resize(300, 220);
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
        fill(kText);
    }

    void fill(const QString& text)
    {
        log.clearLog();
        log.appendToLastLine(text);
        ASSERT_TRUE(SettleLog(log));
        log.verticalScrollBar()->setValue(0);
        log.setFocus();
        lines = DisplayLineRanges(log);
    }

    qsizetype lineStart(int line) const { return lines[size_t(line)].first; }
    qsizetype lineEnd(int line) const { return lines[size_t(line)].second; }
    bool wrapsSoftly(int line) const { return line + 1 < int(lines.size()) && lineEnd(line) == lineStart(line + 1); }
    // The first line that wraps softly after a character of a kind: a blank, an ideograph, or a
    // letter of a word too long for a line.
    int lineWrappingAt(const std::function<bool(QChar)>& last) const
    {
        for (int line = 0; line < int(lines.size()); ++line)
            if (wrapsSoftly(line) && last(log.logText()[lineEnd(line) - 1]))
                return line;
        return -1;
    }

    // Pixels from the start of a display line to a position on it, as the log measures: character
    // by character.
    qreal xOn(int line, qsizetype position) const
    {
        const QFontMetricsF metrics(log.font());
        qreal x = 0;
        for (qsizetype i = lineStart(line); i < position; ++i)
            x += metrics.horizontalAdvance(log.logText()[i]);
        return x;
    }

    // Where the caret goes for a click right of a line's end, as in a plain text edit.
    qsizetype endPlace(int line) const
    {
        return wrapsSoftly(line) && IsBlank(log.logText()[lineEnd(line) - 1]) ? lineEnd(line) - 1 : lineEnd(line);
    }

    void clickRightOf(int line)
    {
        QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier,
                          PointOnLine(log, line, log.viewport()->width() - 10));
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&log, Qt::Key(k), modifiers);
    }

    void expectHighlightedAsSelected(const char* name);

    LogView log;
    std::vector<std::pair<qsizetype, qsizetype>> lines;
};

// ---- the selection ----

struct Span {
    int left = -1;
    int right = -1;
};

// The columns of a display line's band painted in the highlight colour.
Span HighlightOn(const QImage& image, const LogView& log, int line, QRgb highlight)
{
    const int height = QFontMetrics(log.font()).lineSpacing();
    const int top = PointOnLine(log, line, 0).y() - height / 2;
    Span span;
    for (int y = top + 1; y < top + height - 1; ++y) {
        for (int x = 0; x < log.viewport()->width(); ++x) {
            if (image.pixel(x, y) != highlight)
                continue;
            span.left = span.left < 0 ? x : std::min(span.left, x);
            span.right = std::max(span.right, x);
        }
    }
    return span;
}

// Every display line with selected characters shows the highlight over exactly those (a hanging
// blank too, a selected line break as a blank's width), and no other line shows any.
void CaretLog::expectHighlightedAsSelected(const char* name)
{
    const QImage image = PaintedLog(log);
    const QRgb highlight = log.palette().color(QPalette::Highlight).rgb();
    const qsizetype from = std::min(log.anchorPosition(), log.cursorPosition());
    const qsizetype to = std::max(log.anchorPosition(), log.cursorPosition());
    ASSERT_LT(from, to) << name;
    const QString& text = log.logText();
    const qreal blank = QFontMetricsF(log.font()).horizontalAdvance(u' ');
    const int visible = std::min(log.displayLineCount(), DisplayLineAt(log, log.viewport()->height()));
    for (int line = 0; line < visible; ++line) {
        const qsizetype start = lineStart(line);
        const qsizetype end = lineEnd(line);
        const bool breakSelected = from <= end && to > end && end < text.size() && text[end] == u'\n';
        const qsizetype a = std::max(from, start);
        const qsizetype b = std::min(to, end);
        const Span span = HighlightOn(image, log, line, highlight);
        if (a >= b && !breakSelected) {
            EXPECT_EQ(span.right, -1) << name << ": line " << line << " shows a highlight";
            continue;
        }
        const qreal left = 4 + xOn(line, a);
        const qreal right = std::min<qreal>(4 + xOn(line, b) + (breakSelected ? blank : 0), log.viewport()->width());
        EXPECT_NEAR(span.left, left, 2) << name << ": line " << line;
        EXPECT_NEAR(span.right + 1, right, 2) << name << ": line " << line;
    }
}

TEST_F(CaretLog, EverySelectedCharacterIsDrawnSelected)
{
    ASSERT_GE(lineWrappingAt(IsBlank), 0);
    const int ideographs = lineWrappingAt(IsIdeograph);
    ASSERT_GE(ideographs, 0);
    struct Case {
        const char* name;
        std::function<void()> select;
    };
    const Case cases[] = {
        {"select all", [&] { key(Qt::Key_A, Qt::ControlModifier); }},
        {"click, then shift+down twice",
         [&] {
             QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier, PointOnLine(log, 1, 60));
             key(Qt::Key_Down, Qt::ShiftModifier);
             key(Qt::Key_Down, Qt::ShiftModifier);
         }},
        {"shift+up twice from the middle of a line",
         [&] {
             QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier, PointOnLine(log, 3, 100));
             key(Qt::Key_Up, Qt::ShiftModifier);
             key(Qt::Key_Up, Qt::ShiftModifier);
         }},
        {"whole lines up to a wrap",
         [&] {
             log.setCursorPosition(lineStart(1));
             log.setCursorPosition(lineStart(3), true);
         }},
        {"the hanging blank alone",
         [&] {
             log.setCursorPosition(lineEnd(0) - 1);
             log.setCursorPosition(lineEnd(0), true);
         }},
        {"shift+end, then on across the wrap between ideographs",
         [&] {
             log.setCursorPosition(lineStart(ideographs) + 2);
             key(Qt::Key_End, Qt::ShiftModifier);
             key(Qt::Key_Right, Qt::ShiftModifier);
         }},
        {"across the user's line break",
         [&] {
             const qsizetype at = log.logText().indexOf(u'\n');
             log.setCursorPosition(at - 3);
             log.setCursorPosition(at + 3, true);
         }},
        {"the user's line break alone",
         [&] {
             const qsizetype at = log.logText().indexOf(u'\n');
             log.setCursorPosition(at);
             log.setCursorPosition(at + 1, true);
         }},
    };
    for (const Case& c : cases) {
        log.setFocus();
        log.setCursorPosition(0);
        c.select();
        expectHighlightedAsSelected(c.name);
    }
}

// ---- the caret at soft wraps ----

// A click right of a line's end keeps the caret on that line, and typing goes to the end of the
// entry there, not in front of the next one.
TEST_F(CaretLog, ClickRightOfALinesEndStaysOnThatLine)
{
    ASSERT_GE(lineWrappingAt(IsBlank), 0);
    ASSERT_GE(lineWrappingAt(IsLatinLetter), 0);
    for (int line = 0; line < int(lines.size()); ++line) {
        fill(kText);
        clickRightOf(line);
        const qsizetype place = endPlace(line);
        EXPECT_EQ(log.cursorPosition(), place) << "line " << line;
        EXPECT_EQ(CaretLine(log), line) << "line " << line;
        QTest::keyClicks(&log, QStringLiteral("X"));
        EXPECT_EQ(log.logText(), QString(kText).insert(place, u'X')) << "line " << line;
    }
}

TEST_F(CaretLog, UpAndDownGoOneDisplayLineAtATime)
{
    const int last = int(lines.size()) - 1;
    const int ideographs = lineWrappingAt(IsIdeograph);
    const int word = lineWrappingAt(IsLatinLetter);
    ASSERT_GE(ideographs, 0);
    ASSERT_GE(word, 0);
    ASSERT_GE(last, 6);
    struct Case {
        const char* name;
        int line;                // End is pressed on this line first
        std::vector<int> keys;   // then these
        std::vector<int> shown;  // and the caret shows on these lines, one after each key
    };
    std::vector<int> upFromFourth{2, 1};
    upFromFourth.resize(20, 0);
    std::vector<int> downFromFirst;
    for (int i = 1; i <= last + 3; ++i)
        downFromFirst.push_back(std::min(i, last));
    const Case cases[] = {
        {"end on the fourth line, then up twenty times", 3, std::vector<int>(20, Qt::Key_Up), upFromFourth},
        {"end on the first line, then down past the last", 0, std::vector<int>(last + 3, Qt::Key_Down),
         downFromFirst},
        {"end at a wrap between ideographs, down and up", ideographs,
         {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down},
         {ideographs + 1, ideographs, ideographs - 1, ideographs}},
        {"end at a wrap inside a word, up and down", word, {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down},
         {word - 1, word, word + 1}},
        {"home after end stays on the line", word, {Qt::Key_Home}, {word}},
    };
    for (const Case& c : cases) {
        fill(kText);
        QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier, PointOnLine(log, c.line, 1));
        key(Qt::Key_End);
        EXPECT_EQ(CaretLine(log), c.line) << c.name << ": End";
        EXPECT_EQ(log.cursorPosition(), endPlace(c.line)) << c.name << ": End";
        for (size_t i = 0; i < c.keys.size(); ++i) {
            key(c.keys[i]);
            EXPECT_EQ(CaretLine(log), c.shown[i]) << c.name << ": key " << i;
        }
    }
}

// Down from a line's end lands at the end of a shorter line below, in front of its hanging blank,
// and typing goes there.
TEST_F(CaretLog, DownFromALinesEndToAShorterLine)
{
    int line = -1;
    for (int i = 0; i + 2 < int(lines.size()) && line < 0; ++i)
        if (wrapsSoftly(i + 1) && xOn(i + 1, lineEnd(i + 1)) + 20 < xOn(i, lineEnd(i)))
            line = i;
    ASSERT_GE(line, 0);
    QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier, PointOnLine(log, line, 1));
    key(Qt::Key_End);
    key(Qt::Key_Down);
    EXPECT_EQ(CaretLine(log), line + 1);
    EXPECT_EQ(log.cursorPosition(), endPlace(line + 1));
    const qsizetype place = log.cursorPosition();
    QTest::keyClicks(&log, QStringLiteral("X"));
    EXPECT_EQ(log.logText(), QString(kText).insert(place, u'X'));
}

// The caret's rectangle is where it is painted: on the line it belongs to, at the x of its place.
TEST_F(CaretLog, CaretRectangleIsOnTheLineAtItsPlace)
{
    const int word = lineWrappingAt(IsLatinLetter);
    ASSERT_GE(word, 0);
    clickRightOf(word);
    const QRectF caret = CaretRectangle(log);
    EXPECT_EQ(DisplayLineAt(log, caret.center().y()), word);
    EXPECT_NEAR(caret.center().x(), 4 + xOn(word, lineEnd(word)), 2);
    // Right moves on to the next line, past its first character.
    key(Qt::Key_Right);
    EXPECT_EQ(CaretLine(log), word + 1);
    EXPECT_EQ(log.cursorPosition(), lineStart(word + 1) + 1);
}

// ---- surrogate pairs ----

TEST(LogTextRange, AReplacementTakesWholeCharactersAndNothingElse)
{
    struct Case {
        qsizetype from;
        qsizetype to;
        qsizetype expectedFrom;
        qsizetype expectedTo;
    };
    // "a", an emoji as a pair, "b"
    const Case cases[] = {
        {2, 2, 1, 1},    // an insertion inside the pair goes in front of it
        {2, 3, 1, 3},    // from inside the pair: the pair is taken
        {1, 2, 1, 3},    // to inside the pair: the pair is taken
        {0, 4, 0, 4},    // whole characters stay as they are
        {3, 3, 3, 3},    // an insertion between characters stays
        {-5, 99, 0, 4},  // clamped to the text
    };
    LogText text;
    text.append(QStringLiteral("a\U0001F600b"));
    for (const Case& c : cases) {
        const auto [from, to] = text.replacedRange(c.from, c.to);
        EXPECT_EQ(from, c.expectedFrom) << c.from << ".." << c.to;
        EXPECT_EQ(to, c.expectedTo) << c.from << ".." << c.to;
    }
}

// An input method's replacement, or typing where pasted lone halves have met, leaves the text and
// the caret valid and removes nothing that was not meant.
TEST_F(CaretLog, EditsAtSurrogatePairsKeepTextAndCaretValid)
{
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString before;
        std::function<void()> act;
        QString after;
        int cursor;
    };
    auto imReplace = [this](int start, int length, const QString& commit) {
        QInputMethodEvent event;
        event.setCommitString(commit, start, length);
        QApplication::sendEvent(&log, &event);
    };
    // The second half is pasted first, then the first half in front of it: they join into one
    // character, and what is typed next goes after it.
    auto pasteHalvesThenType = [this] {
        QApplication::clipboard()->setText(QString(QChar(0xDE00)));
        log.paste();
        key(Qt::Key_Left);
        QApplication::clipboard()->setText(QString(QChar(0xD83D)));
        log.paste();
        QTest::keyClicks(&log, QStringLiteral("X"));
    };
    const Case cases[] = {
        {"input method replaces one unit after an emoji", "a" + emoji,
         [&] {
             log.setCursorPosition(3);
             imReplace(-1, 1, "b");
         },
         "ab", 2},
        {"the same with text after it", "a" + emoji + "c",
         [&] {
             log.setCursorPosition(3);
             imReplace(-1, 1, "b");
         },
         "abc", 2},
        {"input method deletes one unit after an emoji", "a" + emoji + "c",
         [&] {
             log.setCursorPosition(3);
             imReplace(-1, 1, QString());
         },
         "ac", 1},
        {"input method replaces a unit before the caret, away from it", emoji + "cd",
         [&] {
             log.setCursorPosition(4);
             imReplace(-3, 1, "x");
         },
         "xcd", 3},
        {"typing after pasted halves at the end", "1.0m ",
         [&] {
             log.setCursorPosition(5);
             pasteHalvesThenType();
         },
         "1.0m " + emoji + "X", 8},
        {"typing after pasted halves in the middle", "1.0m 2.0m",
         [&] {
             log.setCursorPosition(5);
             pasteHalvesThenType();
         },
         "1.0m " + emoji + "X2.0m", 8},
    };
    for (const Case& c : cases) {
        fill(c.before);
        c.act();
        EXPECT_EQ(log.logText(), c.after) << c.name;
        EXPECT_EQ(log.cursorPosition(), c.cursor) << c.name;
        EXPECT_EQ(log.anchorPosition(), log.cursorPosition()) << c.name;
        EXPECT_FALSE(SplitsPair(log.logText(), log.cursorPosition())) << c.name;
        EXPECT_EQ(JoinedDisplay(log), log.logText()) << c.name;
        EXPECT_EQ(PaintedLog(log), PaintedFreshLog(log)) << c.name;
    }
}

// ---- the text being composed ----

// What an input method sends while the user composes: the text and its cursor, maybe underlined.
void Compose(LogView& log, const QString& preedit, int cursor, bool underline = false)
{
    QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, cursor, 1}};
    if (underline) {
        QTextCharFormat format;
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        attributes.append({QInputMethodEvent::TextFormat, 0, int(preedit.size()), format});
    }
    QInputMethodEvent event(preedit, attributes);
    QApplication::sendEvent(&log, &event);
}

// The composing text is laid out in place: the view paints what a view holding the composed text
// paints, and tells the input method where the composing cursor is; the log's text stays as it was.
TEST_F(CaretLog, ComposingTextIsWrappedInPlace)
{
    struct Case {
        const char* name;
        std::function<qsizetype()> caret;
        QString preedit;
        int cursor;  // in the composing text
    };
    const auto entryOnFirstLine = [this] { return log.logText().indexOf(QStringLiteral("1.1m(2)")); };
    const Case cases[] = {
        {"in front of the last entry on a line", entryOnFirstLine, "cejuceju", 5},
        {"ideographs in front of it", entryOnFirstLine, QStringLiteral("测距测距测距"), 3},
        {"longer than a line", [this] { return lineStart(1) + 3; }, QString(60, u'w'), 45},
        {"with blanks, at a line's start", [this] { return lineStart(2); }, "ce ju ce ju ", 7},
        {"at the end of the log", [this] { return log.logText().size(); }, "mmmmmmmmmmmmmmmmmmmm", 18},
        {"at a wrap inside a word",
         [this] { return lineEnd(lineWrappingAt(IsLatinLetter)); },
         "WW", 1},
    };
    for (const Case& c : cases) {
        fill(kText);
        const qsizetype caret = c.caret();
        ASSERT_GE(caret, 0) << c.name;
        log.setCursorPosition(caret);
        Compose(log, c.preedit, c.cursor);
        EXPECT_EQ(log.logText(), kText) << c.name;

        const QString composed = QString(kText).insert(caret, c.preedit);
        const auto fresh = FreshLogLike(log, composed);
        ASSERT_TRUE(fresh) << c.name;
        fresh->verticalScrollBar()->setValue(0);
        fresh->setCursorPosition(caret + c.cursor);
        ASSERT_NE(DisplayLineRanges(*fresh)[size_t(CaretLine(*fresh))].first, caret + c.cursor)
            << c.name << ": a caret at a wrap shows on either line";
        EXPECT_EQ(CaretRectangle(log), CaretRectangle(*fresh)) << c.name;
        EXPECT_EQ(PaintedLog(log), PaintedLog(*fresh)) << c.name;
    }
}

// At the end of a log that fills the view, text composed past the last line is brought into sight
// as typed text would be, and what is appended meanwhile comes in front of it.
TEST_F(CaretLog, ComposingAtTheEndOfAFullLogStaysInSight)
{
    fill(kText + kText + kText);
    log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum());
    log.setCursorPosition(log.logText().size());
    const QString preedit(40, u'm');
    Compose(log, preedit, 35);
    const QRectF caret = CaretRectangle(log);
    EXPECT_GE(caret.top(), 0);
    EXPECT_LE(caret.bottom(), log.viewport()->height());

    auto expectAsComposed = [&](const char* step) {
        const auto fresh = FreshLogLike(log, log.logText() + preedit);
        ASSERT_TRUE(fresh) << step;
        fresh->setCursorPosition(log.logText().size() + 35);
        EXPECT_EQ(CaretRectangle(log), CaretRectangle(*fresh)) << step;
        // The scroll range is the log's: its handle may differ by the lines being composed.
        const QImage shown = PaintedLog(log).copy(log.viewport()->geometry());
        EXPECT_EQ(shown, PaintedLog(*fresh).copy(fresh->viewport()->geometry())) << step;
    };
    expectAsComposed("composed");
    for (int i = 0; i < 30; ++i)
        log.appendToLastLine(QStringLiteral("12.345m(%1) ").arg(i));
    ASSERT_TRUE(SettleLog(log));
    expectAsComposed("after appends");

    // Once committed the text is the log's, shown as any typed text.
    log.setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(preedit);
    QApplication::sendEvent(&log, &commit);
    EXPECT_TRUE(log.logText().endsWith(preedit));
    EXPECT_EQ(PaintedLog(log), PaintedFreshLog(log));
}

// The input method's formats are drawn on the composing text and nowhere else.
TEST_F(CaretLog, ComposingTextShowsTheInputMethodsFormats)
{
    const qsizetype caret = log.logText().indexOf(QStringLiteral("1.1m(2)"));
    log.setCursorPosition(caret);
    Compose(log, "cejuceju", 8);
    const QImage withoutFormat = PaintedLog(log);
    Compose(log, "cejuceju", 8, true);
    const QImage withFormat = PaintedLog(log);

    const auto fresh = FreshLogLike(log, QString(kText).insert(caret, QStringLiteral("cejuceju")));
    ASSERT_TRUE(fresh);
    fresh->verticalScrollBar()->setValue(0);
    fresh->setCursorPosition(caret);
    const QRectF from = CaretRectangle(*fresh);
    fresh->setCursorPosition(caret + 8);
    const QRectF to = CaretRectangle(*fresh);
    ASSERT_EQ(from.top(), to.top());
    const QRect composed = QRectF(from.topLeft(), to.bottomRight()).toAlignedRect().adjusted(-1, 0, 1, 0);
    bool differs = false;
    for (int y = 0; y < withFormat.height(); ++y) {
        for (int x = 0; x < withFormat.width(); ++x) {
            if (withFormat.pixel(x, y) == withoutFormat.pixel(x, y))
                continue;
            differs = true;
            EXPECT_TRUE(composed.contains(x, y)) << "changed at " << x << "," << y;
        }
    }
    EXPECT_TRUE(differs);
}

}  // namespace
