/*
 * Checks that the log view answers assistive tools as a QPlainTextEdit does. This covers its role
 * and state, its text, caret and selection, its characters, words, lines, sentences and
 * paragraphs, edits through the editable interface, character rectangles, scrolling, and the
 * events a listening tool is told. Most tests set a PlainEdit with the same font, size and text
 * beside the log and compare the two through their accessibility interfaces. Others compare what
 * the interface reports with what the view shows or paints. ToolListening records events through
 * one process-wide update handler, so a single listener serves a test and must outlive the steps
 * it records.
 */
#include "ranging/logview.h"
#include "support/logview_testing.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

// Returns null when the object has no accessible interface; TextOf and EditingOf then return null
// instead of calling through it.
QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QAccessibleTextInterface* TextOf(QObject* object)
{
    QAccessibleInterface* accessible = Accessible(object);
    return accessible ? accessible->textInterface() : nullptr;
}

QAccessibleEditableTextInterface* EditingOf(QObject* object)
{
    QAccessibleInterface* accessible = Accessible(object);
    return accessible ? accessible->editableTextInterface() : nullptr;
}

// The font of the window's log, a proportional one whose characters differ in width.
QFont LogFont()
{
    return ProportionalLogFont(13);
}

// The caret and the selection as a tool reads them.
struct Caret {
    // selections is the count the interface reports, which is 0 or 1 in these tests; start and end
    // are those of selection 0.
    int cursor = 0;
    int selections = 0;
    int start = 0;
    int end = 0;
    bool operator==(const Caret&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Caret& c)
{
    return out << "caret " << c.cursor << ", " << c.selections << " selection(s) [" << c.start << ", " << c.end << ")";
}

Caret CaretOf(QAccessibleTextInterface* text)
{
    Caret c{text->cursorPosition(), text->selectionCount()};
    // selection 0 is asked for even when nothing is selected; expectToolReadsTheView then expects
    // start and end to read 0.
    text->selection(0, &c.start, &c.end);
    return c;
}

// One item of text as a tool gets it.
struct Item {
    // -1 marks "no item", so Item{} stands for the missing line above the first line or below the
    // last.
    int start = -1;
    int end = -1;
    QString text;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& i)
{
    return out << "[" << i.start << ", " << i.end << ") \"" << i.text.toStdString() << "\"";
}

// Chooses between textAtOffset, textBeforeOffset and textAfterOffset.
enum class Where { At, Before, After };

Item ItemOf(QAccessibleTextInterface* text, Where where, int offset, QAccessible::TextBoundaryType type)
{
    Item i;
    if (where == Where::At)
        i.text = text->textAtOffset(offset, type, &i.start, &i.end);
    else if (where == Where::Before)
        i.text = text->textBeforeOffset(offset, type, &i.start, &i.end);
    else
        i.text = text->textAfterOffset(offset, type, &i.start, &i.end);
    return i;
}

// One event as a tool is told of it.
struct Told {
    QAccessible::Event type{};
    int position = -1;  // of the change, or the caret
    QString removed;
    QString inserted;
    int selectionStart = -1;  // the anchor, as a text edit tells it
    int selectionEnd = -1;    // the caret
    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told& t)
{
    // Any type other than the four text and caret events prints as a selection, the only other
    // type Record keeps.
    switch (t.type) {
    case QAccessible::TextInserted:
        return out << "inserted at " << t.position << " \"" << t.inserted.toStdString() << "\"";
    case QAccessible::TextRemoved:
        return out << "removed at " << t.position << " \"" << t.removed.toStdString() << "\"";
    case QAccessible::TextUpdated:
        return out << "updated at " << t.position << " \"" << t.removed.toStdString() << "\" -> \""
                   << t.inserted.toStdString() << "\"";
    case QAccessible::TextCaretMoved:
        return out << "caret " << t.position;
    default:
        return out << "selection " << t.selectionStart << "-" << t.selectionEnd << " caret " << t.position;
    }
}

Told Inserted(int at, const QString& text)
{
    return {QAccessible::TextInserted, at, {}, text};
}
Told Removed(int at, const QString& text)
{
    return {QAccessible::TextRemoved, at, text, {}};
}
Told Updated(int at, const QString& removed, const QString& inserted)
{
    return {QAccessible::TextUpdated, at, removed, inserted};
}
Told CaretAt(int position)
{
    return {QAccessible::TextCaretMoved, position};
}
// The caret is filled in as both position and selectionEnd. Record then overwrites position with
// the event's own caret, so a caret that disagrees with the selection end still shows in a
// failure.
Told Selected(int anchor, int cursor)
{
    return {QAccessible::TextSelectionChanged, cursor, {}, {}, anchor, cursor};
}

// What a text edit tells, it tells in its own way: the text removed only by its length, in blanks,
// and its line breaks as paragraph separators.
std::vector<Told> AsATextEditTells(std::vector<Told> told)
{
    // Both widgets' records pass through here alike, so neither the removed text's content nor the
    // kind of line break can make them differ. fill keeps the length, so a removed "ab" becomes
    // two blanks.
    for (Told& t : told) {
        t.removed.fill(u' ');
        t.inserted.replace(QChar::ParagraphSeparator, u'\n');
    }
    return told;
}

// An assistive tool listening: the platform's accessibility is switched on, as a screen reader
// switches it, and what the text, caret and selection events of one object tell is recorded.
class ToolListening {
public:
    // The handler is a plain function, so the watched object and the record live in static members
    // shared by every instance.
    explicit ToolListening(QObject* watched)
    {
        s_watched = watched;
        s_told.clear();
        QAccessible::installUpdateHandler(&Record);
        // Text events reach the update handler only while accessibility is active, which is why
        // the listener switches it on as a screen reader would.
        Platform()->setActive(true);
    }
    ~ToolListening()
    {
        Platform()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        s_watched = nullptr;
    }
    // Copying is barred because a copy's destructor would remove the handler and switch
    // accessibility off under the original.
    ToolListening(const ToolListening&) = delete;
    ToolListening& operator=(const ToolListening&) = delete;

    // Retargets the record to another object and drops whatever was recorded so far.
    void watch(QObject* watched)
    {
        s_watched = watched;
        s_told.clear();
    }
    std::vector<Told> take()
    {
        // Returns the events since the last take and leaves the record empty, so each step is
        // judged only by its own events.
        return std::exchange(s_told, {});
    }

private:
    static QPlatformAccessibility* Platform()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    static void Record(QAccessibleEvent* event)
    {
        // Events of any other object, such as the plain text edit beside the log, are dropped.
        if (event->object() != s_watched)
            return;
        switch (event->type()) {
        case QAccessible::TextInserted: {
            // The cast follows the event type just switched on.
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            s_told.push_back(Inserted(e->changePosition(), e->textInserted()));
            break;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            s_told.push_back(Removed(e->changePosition(), e->textRemoved()));
            break;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            s_told.push_back(Updated(e->changePosition(), e->textRemoved(), e->textInserted()));
            break;
        }
        case QAccessible::TextCaretMoved:
            s_told.push_back(CaretAt(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition()));
            break;
        case QAccessible::TextSelectionChanged: {
            auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
            s_told.push_back(Selected(e->selectionStart(), e->selectionEnd()));
            // The selection event carries its own caret, kept in place of the selection end that
            // Selected filled in.
            s_told.back().position = e->cursorPosition();
            break;
        }
        default:
            break;
        }
    }

    static inline QObject* s_watched = nullptr;
    static inline std::vector<Told> s_told;
};

class AccessibleLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.setFont(LogFont());
        log.resize(300, 200);
        log.show();
        // The log is shown and exposed before its text interface is taken, and SetUp stops the
        // test when no text interface exists.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
        text = TextOf(&log);
        ASSERT_NE(text, nullptr);
    }

    // Sends one key click to the log widget directly, with optional modifiers.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&log, Qt::Key(k), modifiers);
    }

    // What a tool reads equals what the view shows.
    void expectToolReadsTheView(const char* step)
    {
        // Nothing is compared until SettleLog succeeds. Then four readings must agree: the
        // interface's characters, the log's own text, the display lines joined, and the Value
        // text.
        ASSERT_TRUE(SettleLog(log));
        const int size = int(log.logText().size());
        EXPECT_EQ(text->characterCount(), size) << step;
        EXPECT_EQ(text->text(0, size), log.logText()) << step;
        EXPECT_EQ(text->text(0, size), JoinedDisplay(log)) << step;
        EXPECT_EQ(Accessible(&log)->text(QAccessible::Value), log.logText()) << step;
        // The anchor and the caret are ordered here, since a selection made backwards has its
        // anchor after the caret.
        const int start = std::min(log.cursorPosition(), log.anchorPosition());
        const int end = std::max(log.cursorPosition(), log.anchorPosition());
        const int cursor = log.cursorPosition();
        // When anchor equals caret, no selection shows, and a tool must read 0 selections with a
        // [0, 0) range. Otherwise anchor 7 with caret 3 reads as caret 3 and one selection [3, 7).
        const Caret shown = start < end ? Caret{cursor, 1, start, end} : Caret{cursor, 0, 0, 0};
        EXPECT_EQ(CaretOf(text), shown) << step;
        EXPECT_EQ(text->text(start, end), log.selectedText()) << step;
    }

    LogView log;
    QAccessibleTextInterface* text = nullptr;
};

// A plain text edit set up as the log is: the same font, size and text.
class PlainEdit {
public:
    PlainEdit(const LogView& log, const QString& text)
    {
        // The edit gets the log's font and size, no frame, and an always-shown vertical scroll
        // bar, so tests can expect both widgets to wrap the same text at the same places.
        edit.setFont(log.font());
        edit.setFrameShape(QFrame::NoFrame);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.resize(log.size());
        edit.setPlainText(text);
        edit.show();
        if (!QTest::qWaitForWindowExposed(&edit))
            ADD_FAILURE() << "the text edit never showed";
    }
    // Its display lines, as [start, end) of each.
    std::vector<std::pair<int, int>> lines() const
    {
        std::vector<std::pair<int, int>> out;
        // Each layout line's offsets are made absolute by adding its block's position, giving the
        // same form as the log's display line offsets.
        for (QTextBlock b = edit.document()->firstBlock(); b.isValid(); b = b.next())
            for (int i = 0; i < b.layout()->lineCount(); ++i)
                out.emplace_back(b.position() + b.layout()->lineAt(i).textStart(),
                                 b.position() + b.layout()->lineAt(i).textStart() + b.layout()->lineAt(i).textLength());
        return out;
    }
    QPlainTextEdit edit;
};

std::vector<std::pair<int, int>> DisplayLines(const LogView& log)
{
    std::vector<std::pair<int, int>> out;
    // End is the line's start plus the length of its displayed text, the same [start, end) form as
    // PlainEdit::lines.
    for (int i = 0; i < log.displayLineCount(); ++i)
        out.emplace_back(log.displayLineStart(i), log.displayLineStart(i) + int(log.displayLine(i).size()));
    return out;
}

// Role, child count, state flags with and without focus, name and rectangle must all match a plain
// text edit's. The name is set to the same non-Latin string on both to check that it comes through
// unchanged.
TEST(LogAccessible, IsAnEditableMultiLineTextAsAPlainTextEditIs)
{
    LogView log;
    log.appendToLastLine(QStringLiteral("1.000m 2.000m "));
    PlainEdit plain(log, log.logText());
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    QAccessibleInterface* a = Accessible(&log);
    QAccessibleInterface* b = Accessible(&plain.edit);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a->role(), b->role());
    EXPECT_NE(a->textInterface(), nullptr);
    EXPECT_NE(a->editableTextInterface(), nullptr);
    EXPECT_EQ(a->childCount(), b->childCount());

    auto flags = [](QAccessibleInterface* i) {
        const QAccessible::State s = i->state();
        // The state members are bit fields, so they are copied into bools to compare the two
        // widgets' flags as vectors.
        const quint64 bits[] = {s.editable, s.multiLine, s.selectableText, s.focusable, s.focused,
                                s.readOnly, s.invisible, s.disabled,       s.offscreen, s.passwordEdit};
        std::vector<bool> out;
        for (const quint64 bit : bits)
            out.push_back(bit != 0);
        return out;
    };
    EXPECT_EQ(flags(a), flags(b)) << "without the focus";
    EXPECT_TRUE(a->state().editable && a->state().multiLine && a->state().focusable && !a->state().focused);
    // Focus goes first to the log, then to the edit. The log's focused flag must then drop, while
    // the edit's flags match those the log had when it held the focus.
    QApplication::setActiveWindow(&log);
    log.setFocus();
    EXPECT_TRUE(a->state().focused);
    const std::vector<bool> focused = flags(a);
    QApplication::setActiveWindow(&plain.edit);
    plain.edit.setFocus();
    EXPECT_EQ(focused, flags(b)) << "each with the focus";
    EXPECT_FALSE(a->state().focused);

    EXPECT_EQ(a->text(QAccessible::Value), log.logText());
    EXPECT_EQ(a->text(QAccessible::Name), b->text(QAccessible::Name));
    log.setAccessibleName(QStringLiteral("测量数据"));
    plain.edit.setAccessibleName(QStringLiteral("测量数据"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("测量数据"));
    EXPECT_EQ(a->text(QAccessible::Name), b->text(QAccessible::Name));
    // The rectangle is in global coordinates: the log's top-left mapped to the screen, with the
    // log's size.
    EXPECT_EQ(a->rect(), QRect(log.mapToGlobal(QPoint(0, 0)), log.size()));
}

// Texts of the log's kinds: readings, lines the user typed, Chinese, characters of two units and
// characters made of two.
const QString kTexts[] = {
    QStringLiteral("1.234m(0.025s) 2.345m 12.345m "),
    QStringLiteral("alpha beta\ngamma\n\ndelta done. Next one"),
    QStringLiteral("测量 数据 完成了 ok"),
    QString::fromUtf16(u"a\U0001F600b \U0001F600\U0001F600 c"),
    QString::fromUtf16(u"e\u0301te cafe\u0301 x"),
    QString(),
};

// Any space character counts, newlines included, so a line break also ends a word.
bool Blank(QChar c)
{
    return c.isSpace();
}

// Offsets inside a blank-delimited word of letters alone, where words are the same by any rule.
bool InLetterWord(const QString& text, int offset)
{
    if (offset >= text.size() || Blank(text[offset]))
        return false;
    int from = offset;
    int to = offset;
    while (from > 0 && !Blank(text[from - 1]))
        --from;
    while (to < text.size() && !Blank(text[to]))
        ++to;
    for (int i = from; i < to; ++i)
        if (!text[i].isLetter() && !text[i].isMark())
            return false;
    return true;
}

// For the same text, caret and selection, a tool reads the log as it reads a plain text edit:
// the text, its characters, words of letters, lines, sentences and paragraphs, and the caret and the
// selection after the same keys.
TEST(LogAccessible, AnswersAsAPlainTextEditForTheSameTextAndCaret)
{
    // Each text gets a new log and plain edit. The empty text checks that every query and
    // selection works with zero characters.
    for (const QString& t : kTexts) {
        LogView log;
        log.setFont(LogFont());
        log.resize(2000, 200);  // no line wraps
        log.appendToLastLine(t);
        PlainEdit plain(log, t);
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
        ASSERT_TRUE(SettleLog(log));
        QAccessibleTextInterface* a = TextOf(&log);
        QAccessibleTextInterface* b = TextOf(&plain.edit);
        const std::string name = t.toStdString();
        ASSERT_EQ(a->characterCount(), b->characterCount()) << name;
        EXPECT_EQ(a->text(0, a->characterCount()), b->text(0, b->characterCount())) << name;
        EXPECT_EQ(a->text(2, 5), b->text(2, 5)) << name;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, t);
        // Character items are compared only where the platform sees a character start, not inside
        // a surrogate pair or before a combining mark. Line, sentence and paragraph items are
        // compared at every offset, the end included.
        for (int o = 0; o <= t.size(); ++o) {
            graphemes.setPosition(o);
            if (graphemes.isAtBoundary())
                EXPECT_EQ(ItemOf(a, Where::At, o, QAccessible::CharBoundary),
                          ItemOf(b, Where::At, o, QAccessible::CharBoundary))
                    << name << " @" << o;
            if (InLetterWord(t, o))
                EXPECT_EQ(ItemOf(a, Where::At, o, QAccessible::WordBoundary),
                          ItemOf(b, Where::At, o, QAccessible::WordBoundary))
                    << name << " @" << o;
            for (auto type : {QAccessible::LineBoundary, QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary})
                EXPECT_EQ(ItemOf(a, Where::At, o, type), ItemOf(b, Where::At, o, type))
                    << name << " @" << o << " " << type;
        }

        // Keys whose moves a text edit makes alike over these texts.
        const std::pair<int, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Right, Qt::NoModifier},     {Qt::Key_Right, Qt::NoModifier},
            {Qt::Key_Right, Qt::ShiftModifier},  {Qt::Key_Right, Qt::ShiftModifier},
            {Qt::Key_Left, Qt::NoModifier},      {Qt::Key_End, Qt::ShiftModifier},
            {Qt::Key_Home, Qt::NoModifier},      {Qt::Key_A, Qt::ControlModifier},
            {Qt::Key_Left, Qt::ShiftModifier},   {Qt::Key_Home, Qt::ControlModifier},
            {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
        };
        for (QAccessibleTextInterface* i : {a, b})
            i->setCursorPosition(0);
        EXPECT_EQ(CaretOf(a), CaretOf(b)) << name;
        // The log's keys move by code points, a text edit's by what shows as one character.
        const bool singleUnits =
            std::none_of(t.begin(), t.end(), [](QChar c) { return c.isSurrogate() || c.isMark(); });
        // For a text with surrogates or combining marks, the loop stops before its first key.
        for (const auto& [k, modifiers] : keys) {
            if (!singleUnits)
                break;
            QTest::keyClick(&log, Qt::Key(k), modifiers);
            QTest::keyClick(&plain.edit, Qt::Key(k), modifiers);
            EXPECT_EQ(CaretOf(a), CaretOf(b)) << name << " key " << k;
        }
        // And the caret and the selection set through the interface.
        const int size = a->characterCount();
        // Pairs past the text are skipped. For the empty text, {1, 4} and {3, 3} are skipped,
        // while {size, 0} and {0, size} both become {0, 0}.
        for (const auto& [anchor, cursor] : std::vector<std::pair<int, int>>{{1, 4}, {size, 0}, {3, 3}, {0, size}}) {
            if (anchor > size || cursor > size)
                continue;
            for (QAccessibleTextInterface* i : {a, b})
                i->setSelection(0, anchor, cursor);
            EXPECT_EQ(CaretOf(a), CaretOf(b)) << name << " selection " << anchor << "-" << cursor;
            EXPECT_EQ(log.cursorPosition(), cursor);
            EXPECT_EQ(log.anchorPosition(), anchor);
        }
        graphemes.setPosition(std::min(2, size));
        // The caret goes to offset 2, or to the next character start when 2 falls inside one. In
        // "a\U0001F600b", offset 2 lies between the emoji's two units, so the caret goes to 3.
        const int between = graphemes.isAtBoundary() ? graphemes.position() : int(graphemes.toNextBoundary());
        for (QAccessibleTextInterface* i : {a, b}) {
            i->removeSelection(0);
            i->setCursorPosition(between);
        }
        EXPECT_EQ(CaretOf(a), CaretOf(b)) << name;
        // addSelection after removeSelection must leave both widgets with the same single
        // selection over the whole text.
        for (QAccessibleTextInterface* i : {a, b})
            i->addSelection(0, size);
        EXPECT_EQ(CaretOf(a), CaretOf(b)) << name;
    }
}

// Readings of mixed widths with a note and a line the user typed, wrapping at blanks and, for a word
// longer than the line, inside it.
QString WrappingText()
{
    QString t;
    // Readings are (i * 7919) % 20000 / 1000 with three decimals, so i = 1 gives "7.919m ", and
    // every third one, from i = 0, carries "(0.025s)". The long word forces a wrap inside a word,
    // the newline gives a hard break, and the Chinese run has no blanks.
    for (int i = 0; i < 40; ++i)
        t += QString::number((i * 7919) % 20000 / 1000.0, 'f', 3)
             + (i % 3 ? QStringLiteral("m ") : QStringLiteral("m(0.025s) "));
    t += QStringLiteral("Wimmelbilderbuchverlagsgesellschaftsmitglied noted\n测量数据完成了 line two ");
    for (int i = 0; i < 20; ++i)
        t += QStringLiteral("W%1i ").arg(i);
    return t;
}

// Lines are the lines on screen, as a text edit gives them: at a wrap after a blank, without the
// blank; before and after are the lines above and below.
TEST_F(AccessibleLog, LineBoundaryGivesTheDisplayLines)
{
    log.appendToLastLine(WrappingText());
    // The same text is laid out at three widths, each of which must give more than six display
    // lines.
    for (const int width : {300, 180, 420}) {
        log.resize(width, 200);
        ASSERT_TRUE(SettleLog(log));
        ASSERT_GT(log.displayLineCount(), 6);
        const QString& all = log.logText();
        for (int line = 0; line < log.displayLineCount(); ++line) {
            const int start = log.displayLineStart(line);
            const int end = log.displayLineEnd(line);
            // A soft wrap is a line whose end is the next line's start, with no newline consumed
            // between them. Its trailing blank stays in the log's offsets but leaves the line a
            // tool reads, so shownEnd is one less.
            const bool softWrap = line + 1 < log.displayLineCount() && end == log.displayLineStart(line + 1);
            const int shownEnd = softWrap && end > start && all[end - 1].isSpace() ? end - 1 : end;
            const Item shown{start, shownEnd, all.mid(start, shownEnd - start)};
            // At a soft wrap the end offset already belongs to the next line, so a line's end
            // offset is asked only at a hard break or on the last line.
            for (int o = start; o < end || (o == end && !softWrap); ++o) {
                ASSERT_EQ(ItemOf(text, Where::At, o, QAccessible::LineBoundary), shown) << "line " << line << " @" << o;
            }
            const Item above = line > 0
                                   ? ItemOf(text, Where::At, log.displayLineStart(line - 1), QAccessible::LineBoundary)
                                   : Item{};
            const Item below = line + 1 < log.displayLineCount()
                                   ? ItemOf(text, Where::At, log.displayLineStart(line + 1), QAccessible::LineBoundary)
                                   : Item{};
            // Before and after, asked from a line's start, must give the whole neighbouring line,
            // or Item{} at the first and last line.
            EXPECT_EQ(ItemOf(text, Where::Before, start, QAccessible::LineBoundary), above) << "line " << line;
            EXPECT_EQ(ItemOf(text, Where::After, start, QAccessible::LineBoundary), below) << "line " << line;
        }
        // A text edit of the same font and width wraps at the same places and gives the same lines.
        PlainEdit plain(log, all);
        // The plain edit's wrapping must equal the log's before the line items of the two are
        // compared at every offset.
        ASSERT_EQ(plain.lines(), DisplayLines(log)) << "width " << width;
        QAccessibleTextInterface* edit = TextOf(&plain.edit);
        for (int o = 0; o <= all.size(); ++o)
            ASSERT_EQ(ItemOf(text, Where::At, o, QAccessible::LineBoundary),
                      ItemOf(edit, Where::At, o, QAccessible::LineBoundary))
                << "width " << width << " @" << o;
    }
}

// After each of a user's and the console's steps, a tool reads the text, the caret and the
// selection the view shows.
TEST_F(AccessibleLog, ReadsTheTextCaretAndSelectionShown)
{
    QApplication::setActiveWindow(&log);
    log.setFocus();
    // Clicks are placed by the font's line spacing, so the plain click lands on the second line
    // and the shift+click on the first.
    const int lineHeight = QFontMetrics(log.font()).lineSpacing();
    QWidget* viewport = log.viewport();
    // The steps run in order on one log and build on each other, so each step starts from the
    // text, caret and selection the previous one left.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"appends", [&] { log.appendToLastLine(WrappingText()); }},
        {"a click on the second line", [&] {
             log.verticalScrollBar()->setValue(0);
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(60, 4 + lineHeight + lineHeight / 2));
         }},
        {"typing", [&] {
             QTest::keyClicks(&log, QStringLiteral("note "));
             // An input method commit inserts the Chinese text with no key events at all.
             QInputMethodEvent chinese;
             chinese.setCommitString(QStringLiteral("备注"));
             QApplication::sendEvent(&log, &chinese);
         }},
        {"shift+left twice", [&] {
             key(Qt::Key_Left, Qt::ShiftModifier);
             key(Qt::Key_Left, Qt::ShiftModifier);
         }},
        {"shift+down", [&] { key(Qt::Key_Down, Qt::ShiftModifier); }},
        {"a shift+click", [&] {
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 4 + lineHeight / 2));
         }},
        {"appends while selected", [&] { log.appendToLastLine(QStringLiteral("12.345m 9.876m ")); }},
        {"select all", [&] { key(Qt::Key_A, Qt::ControlModifier); }},
        {"appends at the selection's end", [&] { log.appendToLastLine(QStringLiteral("1.500m ")); }},
        {"typing over the selection", [&] { QTest::keyClicks(&log, QStringLiteral("X")); }},
        {"enter and more appends", [&] {
             key(Qt::Key_Return);
             log.appendToLastLine(QStringLiteral("2.500m 3.500m "));
         }},
        {"shift+home", [&] { key(Qt::Key_Home, Qt::ShiftModifier); }},
        {"delete", [&] { key(Qt::Key_Delete); }},
        {"clear", [&] { log.clearLog(); }},
        {"appends after the clear", [&] { log.appendToLastLine(QStringLiteral("0.100m ")); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        expectToolReadsTheView(name);
    }
}

// An edit through the interface changes the log as the same edit changes a plain text edit's text,
// caret and selection, and the view shows it.
TEST_F(AccessibleLog, EditsTheLogAsAPlainTextEdit)
{
    // Each case starts from the same 21-character text and gives the log and a plain edit the same
    // selection and edit. "delete backwards given" passes the range end first, and "insert a line
    // break" inserts "\r\n".
    enum Kind { Insert, Delete, Replace };
    struct Case {
        const char* name;
        int anchor, cursor;  // before the edit
        Kind kind;
        int from, to;
        const char16_t* text;
    };
    const Case cases[] = {
        {"insert before the caret", 10, 10, Insert, 3, 3, u"XY"},
        {"insert at the caret", 7, 7, Insert, 7, 7, u"Z"},
        {"insert after the caret", 2, 2, Insert, 12, 12, u"Z"},
        {"insert a line break", 0, 0, Insert, 7, 7, u"\r\n"},
        {"insert Chinese at the end", 21, 21, Insert, 21, 21, u"完成"},
        {"delete around the caret", 8, 8, Delete, 5, 10, u""},
        {"delete before a selection", 10, 14, Delete, 0, 2, u""},
        {"delete backwards given", 3, 3, Delete, 9, 4, u""},
        {"delete all", 5, 9, Delete, 0, 21, u""},
        {"replace across the anchor", 3, 12, Replace, 10, 16, u"ab"},
        {"replace the selection", 7, 14, Replace, 7, 14, u"8.888m "},
        {"replace from the caret", 7, 7, Replace, 7, 9, u"Q"},
    };
    const QString start = QStringLiteral("1.000m 2.000m 3.000m ");
    for (const Case& c : cases) {
        log.clearLog();
        log.appendToLastLine(start);
        PlainEdit plain(log, start);
        QAccessibleTextInterface* edit = TextOf(&plain.edit);
        // The selection and then the edit reach both widgets through their interfaces, never
        // through keys.
        for (QObject* o : {static_cast<QObject*>(&log), static_cast<QObject*>(&plain.edit)}) {
            TextOf(o)->setSelection(0, c.anchor, c.cursor);
            QAccessibleEditableTextInterface* e = EditingOf(o);
            const QString t = QString::fromUtf16(c.text);
            if (c.kind == Insert)
                e->insertText(c.from, t);
            else if (c.kind == Delete)
                e->deleteText(c.from, c.to);
            else
                e->replaceText(c.from, c.to, t);
        }
        EXPECT_EQ(log.logText(), plain.edit.toPlainText()) << c.name;
        EXPECT_EQ(CaretOf(text), CaretOf(edit)) << c.name;
        expectToolReadsTheView(c.name);
        log.setCursorPosition(log.cursorPosition());  // a fresh view has no selection to show
        EXPECT_TRUE(PaintedLog(log) == PaintedFreshLog(log)) << c.name;
    }

    // The value as a whole, and edits outside the text, which change nothing.
    log.clearLog();
    log.appendToLastLine(start);
    Accessible(&log)->setText(QAccessible::Value, QStringLiteral("5.000m 6.000m "));
    EXPECT_EQ(log.logText(), QStringLiteral("5.000m 6.000m "));
    // Each pair lies partly or wholly outside the 14 characters, and none of the three edits may
    // change the text.
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{-1, 2}, {99, 3}, {-5, -1}, {99, 99}}) {
        EditingOf(&log)->replaceText(from, to, QStringLiteral("?"));
        EditingOf(&log)->insertText(from, QStringLiteral("?"));
        EditingOf(&log)->deleteText(from, to);
    }
    EXPECT_EQ(log.logText(), QStringLiteral("5.000m 6.000m "));
    expectToolReadsTheView("value");
}

// Each change reaches a listening tool as the change it is, with its offsets: appends, typing,
// selecting, deleting, edits through the interface, clicks and a clear.
TEST_F(AccessibleLog, TellsToolsOfEveryChange)
{
    QApplication::setActiveWindow(&log);
    log.setFocus();
    ToolListening tool(&log);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<Told> told;
    };
    const int lineHeight = QFontMetrics(log.font()).lineSpacing();
    // The expected events trace one text. Typing "ab" at 3 gives "1.0ab00m 2.000m ", Z replaces
    // the selected "ab", and delete and backspace take "0" and "Z" to leave "1.00m 2.000m ". An
    // append behind the caret tells no caret move, and the append past a selection moves its
    // anchor from 20 to 27.
    const Step steps[] = {
        {"first append", [&] { log.appendToLastLine(QStringLiteral("1.000m ")); },
         {Inserted(0, "1.000m "), CaretAt(7)}},
        {"append", [&] { log.appendToLastLine(QStringLiteral("2.000m ")); }, {Inserted(7, "2.000m "), CaretAt(14)}},
        {"caret placed", [&] { log.setCursorPosition(3); }, {CaretAt(3)}},
        {"typing", [&] { QTest::keyClicks(&log, QStringLiteral("ab")); },
         {Inserted(3, "a"), CaretAt(4), Inserted(4, "b"), CaretAt(5)}},
        {"shift+left", [&] { key(Qt::Key_Left, Qt::ShiftModifier); }, {CaretAt(4), Selected(5, 4)}},
        {"shift+left again", [&] { key(Qt::Key_Left, Qt::ShiftModifier); }, {CaretAt(3), Selected(5, 3)}},
        {"typing over the selection", [&] { QTest::keyClicks(&log, QStringLiteral("Z")); },
         {Updated(3, "ab", "Z"), CaretAt(4), Selected(4, 4)}},
        {"delete: no selection is told", [&] { key(Qt::Key_Delete); }, {Removed(4, "0")}},
        {"backspace", [&] { key(Qt::Key_Backspace); }, {Removed(3, "Z"), CaretAt(3)}},
        {"append behind the caret", [&] { log.appendToLastLine(QStringLiteral("3.000m ")); },
         {Inserted(13, "3.000m ")}},
        {"select all", [&] { key(Qt::Key_A, Qt::ControlModifier); }, {CaretAt(20), Selected(0, 20)}},
        {"right drops the selection", [&] { key(Qt::Key_Right); }, {Selected(20, 20)}},
        {"shift+home", [&] { key(Qt::Key_Home, Qt::ShiftModifier); }, {CaretAt(0), Selected(20, 0)}},
        {"shift+end", [&] { key(Qt::Key_End, Qt::ShiftModifier); }, {CaretAt(20), Selected(20, 20)}},
        {"ctrl+shift+home", [&] { key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier); },
         {CaretAt(0), Selected(20, 0)}},
        {"append past a selection", [&] { log.appendToLastLine(QStringLiteral("4.000m ")); },
         {Inserted(20, "4.000m "), Selected(27, 0)}},
        {"insert through the interface", [&] { EditingOf(&log)->insertText(0, QStringLiteral(">")); },
         {Inserted(0, ">"), CaretAt(1), Selected(28, 1)}},
        {"delete through the interface", [&] { EditingOf(&log)->deleteText(0, 1); },
         {Removed(0, ">"), CaretAt(0), Selected(27, 0)}},
        {"replace through the interface", [&] { EditingOf(&log)->replaceText(2, 4, QStringLiteral("99")); },
         {Updated(2, "00", "99")}},
        {"selection through the interface", [&] { text->setSelection(0, 2, 6); },
         {CaretAt(6), Selected(2, 6)}},
        {"a click", [&] {
             // A click at x = 1 on the first line puts the caret at 0 and collapses the selection
             // from 2 to 6 that the step before made.
             QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 4 + lineHeight / 2));
         },
         {CaretAt(0), Selected(0, 0)}},
        {"caret through the interface", [&] { text->setCursorPosition(5); }, {CaretAt(5)}},
        {"clear", [&] {
             // The clear removes the whole text, in which the replace through the interface turned
             // "1.00m" into "1.99m", and tells the caret's move to 0.
             log.clearLog();
         },
         {Removed(0, "1.99m 2.000m 3.000m 4.000m "), CaretAt(0)}},
    };
    for (const Step& step : steps) {
        // Events left from earlier steps are dropped, so each step is checked alone.
        tool.take();
        step.act();
        EXPECT_EQ(tool.take(), step.told) << step.name << ": \"" << log.logText().toStdString() << "\"";
    }
    // Asking tells nothing.
    log.appendToLastLine(QStringLiteral("5.000m 6.000m "));
    // The events of this append are dropped; the queries below must add none.
    tool.take();
    int from = 0;
    int to = 0;
    text->textAtOffset(2, QAccessible::WordBoundary, &from, &to);
    text->textAfterOffset(2, QAccessible::LineBoundary, &from, &to);
    text->characterRect(2);
    text->selection(0, &from, &to);
    EXPECT_EQ(tool.take(), std::vector<Told>{});

    // A log made while a tool listens answers as well.
    LogView late;
    // The listener moves to a log created after the handler was installed, whose first append must
    // be told just as the fixture log's was.
    tool.watch(&late);
    late.appendToLastLine(QStringLiteral("7.000m "));
    EXPECT_EQ(Accessible(&late)->role(), QAccessible::EditableText);
    EXPECT_EQ(tool.take(), (std::vector<Told>{Inserted(0, "7.000m "), CaretAt(7)}));
}

// For the same keys, a tool is told what a plain text edit tells it (a text edit tells removed text
// as blanks).
TEST_F(AccessibleLog, TellsOfKeysAsAPlainTextEdit)
{
    // Both widgets get the same text, a caret at 3 and the same keys in turn. The log's events are
    // recorded first, then the edit's, one list per key.
    const QString start = QStringLiteral("1.000m 2.000m \nnote");
    log.appendToLastLine(start);
    ASSERT_TRUE(SettleLog(log));
    PlainEdit plain(log, start);
    const std::vector<std::pair<int, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_A, Qt::NoModifier},      {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier},
        {Qt::Key_B, Qt::NoModifier},      {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Right, Qt::NoModifier},  {Qt::Key_Down, Qt::NoModifier},  {Qt::Key_End, Qt::ShiftModifier},
        {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_C, Qt::NoModifier},
    };
    ToolListening tool(&log);
    // One list of events per key for each widget; the lists are compared pairwise once both
    // widgets have run.
    std::vector<std::vector<Told>> told[2];
    QWidget* widgets[2] = {&log, &plain.edit};
    for (int w = 0; w < 2; ++w) {
        TextOf(widgets[w])->setCursorPosition(3);
        // watch also clears whatever the previous widget left in the record.
        tool.watch(widgets[w]);
        for (const auto& [k, modifiers] : keys) {
            QTest::keyClick(widgets[w], Qt::Key(k), modifiers);
            told[w].push_back(AsATextEditTells(tool.take()));
        }
    }
    EXPECT_EQ(log.logText(), plain.edit.toPlainText());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(told[0][i], told[1][i]) << "key " << i << " (" << keys[i].first << ")";
}

bool Ink(QRgb pixel)
{
    // A pixel darker than mid-grey counts as ink.
    return qGray(pixel) < 128;
}

// A character's rectangle is where it is drawn: each visible character has ink inside its rectangle
// and the line has none outside them; a point in it gives the character back, and the end of the
// text has a place without width.
TEST_F(AccessibleLog, CharacterRectanglesAreWhereTheCharactersShow)
{
    const QString line = QStringLiteral("W.i测量Wm(0.025s) 12.345m");
    log.appendToLastLine(line + QStringLiteral("\n") + line);
    const QImage painted = PaintedLog(log);
    const QPoint origin = log.mapToGlobal(QPoint(0, 0));
    // The two copies of the line start at 0 and just past the newline, at line.size() + 1.
    for (int first : {0, int(line.size()) + 1}) {
        int left = INT_MAX;
        int right = INT_MIN;
        QRect band;
        for (int o = first; o < first + line.size(); ++o) {
            // Rectangles come in global coordinates and are moved back by the log's origin to
            // index the painted image.
            const QRect r = text->characterRect(o).translated(-origin);
            ASSERT_TRUE(r.isValid()) << o;
            if (o == first)
                band = r;
            EXPECT_EQ(r.top(), band.top()) << o;
            EXPECT_EQ(r.height(), QFontMetrics(log.font()).lineSpacing()) << o;
            left = std::min(left, r.left());
            right = std::max(right, r.right());
            int ink = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ink += Ink(painted.pixel(x, y));
            // A blank must have no ink inside its rectangle, and every other character must have
            // some.
            EXPECT_EQ(ink > 0, !line[o - first].isSpace()) << "character " << o;
            // A point a quarter into the rectangle's width, at its middle height, must map back to
            // the same offset.
            const QPoint inside = origin + QPoint(r.left() + std::max(0, r.width() / 4), r.center().y());
            EXPECT_EQ(text->offsetAtPoint(inside), o);
        }
        // A glyph may reach a pixel beyond its place.
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = 0; x < log.viewport()->width(); ++x)
                if (x < left - 1 || x > right + 1)
                    ASSERT_FALSE(Ink(painted.pixel(x, y))) << "ink outside the characters at " << x << "," << y;
    }
    const int size = text->characterCount();
    // The end of the text has a place of zero width right after the last character. One past it
    // and -1 give null rectangles, and points left of or below the log give -1.
    const QRect end = text->characterRect(size);
    EXPECT_EQ(end.width(), 0);
    EXPECT_NEAR(end.left(), text->characterRect(size - 1).right() + 1, 1);  // places fall between pixels
    EXPECT_TRUE(text->characterRect(size + 1).isNull());
    EXPECT_TRUE(text->characterRect(-1).isNull());
    EXPECT_EQ(text->offsetAtPoint(origin + QPoint(-5, 5)), -1);
    EXPECT_EQ(text->offsetAtPoint(origin + QPoint(5, log.height() + 5)), -1);

    int from = 0;
    int to = 0;
    // One attribute run covers the whole text; asked past the end, the run is empty and reported
    // as -1, -1.
    const QString attributes = text->attributes(3, &from, &to);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(0, size));
    EXPECT_TRUE(attributes.contains(QStringLiteral("font-family:\"DejaVu Sans\";"))) << attributes.toStdString();
    EXPECT_TRUE(text->attributes(size + 1, &from, &to).isEmpty());
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(-1, -1));
}

// Scrolling to a stretch of text brings its lines into view, wherever the view was.
TEST_F(AccessibleLog, ScrollsToAStretchOfText)
{
    FillLog(log, 3000);
    const QRect viewport(log.viewport()->mapToGlobal(QPoint(0, 0)), log.viewport()->size());
    // An offset counts as shown when its whole rectangle lies inside the viewport's global
    // rectangle.
    auto shown = [&](int offset) {
        const QRect r = text->characterRect(offset);
        return r.top() >= viewport.top() && r.bottom() <= viewport.bottom();
    };
    const int size = text->characterCount();
    for (const int offset : {size / 2, 10, size - 3, size / 3}) {
        text->scrollToSubstring(offset, offset + 6);
        // Pending events are processed after each scroll, before the rectangles are read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(offset)) << offset;
        // The end of the stretch is capped at the text's size for the offset near the end.
        EXPECT_TRUE(shown(std::min(offset + 6, size))) << offset;
    }
    // A stretch longer than the view shows its start.
    text->scrollToSubstring(100, size - 100);
    QCoreApplication::processEvents();
    // A stretch longer than the view is only required to show its start.
    EXPECT_TRUE(shown(100));
}

// Characters, words and sentences are found near the offset asked about, yet are those of the whole
// paragraph: walked from the start, the items follow each other without gap, every offset inside an
// item gives that item, characters and sentences are the platform's, and a reading is one word.
TEST(LogAccessible, ItemsOfALongLogAreThoseOfTheWholeText)
{
    // The fixed seed gives the same piece order on every run. The pieces include a 600-letter
    // word, 300 blanks, Chinese without blanks, emoji, a combining mark, newlines and periods
    // after abbreviations, added until the text reaches 30000 characters.
    std::mt19937 random(12);
    const QString pieces[] = {
        QStringLiteral("1.234m(0.025s) "),   QStringLiteral("12.345m "),   QStringLiteral("Done. Next one is here. "),
        QString(600, u'w') + u' ',           QString(300, u' '),         QStringLiteral("测量数据完成了。"),
        QString::fromUtf16(u"\U0001F600\U0001F44D\U0001F3FD "), QString::fromUtf16(u"cafe\u0301 "),
        QStringLiteral("\n"),                QStringLiteral("Mr. Smith said 3.5 m. ok "),
    };
    QString t;
    while (t.size() < 30000)
        t += pieces[random() % std::size(pieces)];
    LogView log;
    log.appendToLastLine(t);
    QAccessibleTextInterface* text = TextOf(&log);
    // The interface must count every UTF-16 unit of the text.
    ASSERT_EQ(text->characterCount(), t.size());

    for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary}) {
        int at = 0;
        // Walking from 0, each item must start where the walk stands and be non-empty, so the
        // items tile the text with no gap.
        while (at < t.size()) {
            const Item item = ItemOf(text, Where::At, at, type);
            ASSERT_EQ(item.start, at) << type << " at " << at;
            ASSERT_GT(item.end, item.start) << type << " at " << at;
            // At most about eight probes are made per item: an item of 14 characters is probed at
            // 0, 3, 6, 9 and 12 from its start.
            for (int o = item.start; o < item.end; o += 1 + (item.end - item.start) / 7)
                ASSERT_EQ(ItemOf(text, Where::At, o, type), item) << type << " at " << o;
            const Item next = ItemOf(text, Where::After, at, type);
            // Word and sentence items stop at a paragraph's newline, which the walk then steps
            // over; character items include the newline itself.
            const bool paragraphEnd = item.end < t.size() && t[item.end] == u'\n' && type != QAccessible::CharBoundary;
            at = paragraphEnd ? item.end + 1 : item.end;
            // The item after must start where the walk goes on, except at a newline, where only
            // characters are checked.
            if (at < t.size() && t[at] != u'\n')
                ASSERT_EQ(next.start, at) << type << " after " << item.start;
            else if (at < t.size() && type == QAccessible::CharBoundary)
                ASSERT_EQ(next.start, at);
            // A newline right where a paragraph starts marks an empty paragraph, which holds no
            // word or sentence and is skipped.
            if (at < t.size() && t[at] == u'\n' && type != QAccessible::CharBoundary)
                ++at;  // an empty paragraph
        }
    }

    // The platform's characters of the whole text, and its sentences of each paragraph.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, t);
    for (int o = 0; o < t.size(); o += 97) {
        graphemes.setPosition(o);
        // The expected start is the offset itself at a boundary, and otherwise the boundary before
        // it.
        const int start = graphemes.isAtBoundary() ? o : int(graphemes.toPreviousBoundary());
        EXPECT_EQ(ItemOf(text, Where::At, o, QAccessible::CharBoundary).start, start) << o;
    }
    int paragraph = 0;
    // Sentences are found per paragraph, so offsets are shifted by paragraph: the earlier
    // paragraphs' lengths plus one for each newline.
    for (const QString& p : t.split(u'\n')) {
        QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, p);
        for (int o = 0; o < p.size(); o += 131) {
            sentences.setPosition(o);
            const int start = sentences.isAtBoundary() ? o : int(sentences.toPreviousBoundary());
            const int end = int(sentences.toNextBoundary());
            EXPECT_EQ(ItemOf(text, Where::At, paragraph + o, QAccessible::SentenceBoundary),
                      (Item{paragraph + start, paragraph + end, p.mid(start, end - start)}))
                << paragraph + o;
        }
        paragraph += int(p.size()) + 1;
    }

    // The first "12.345m " is looked up; offset 3 lies inside it, and the whole reading without
    // its blank must come back as one word.
    const int reading = int(t.indexOf(QStringLiteral("12.345m ")));
    EXPECT_EQ(ItemOf(text, Where::At, reading + 3, QAccessible::WordBoundary).text, QStringLiteral("12.345m"));
}

}  // namespace
