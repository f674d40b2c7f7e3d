#include "ranging/logview.h"
#include "support/logview_testing.h"

#include <QAccessible>
#include <QApplication>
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
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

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
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    return font;
}

// The caret and the selection as a tool reads them.
struct Caret {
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
    text->selection(0, &c.start, &c.end);
    return c;
}

// One item of text as a tool gets it.
struct Item {
    int start = -1;
    int end = -1;
    QString text;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& i)
{
    return out << "[" << i.start << ", " << i.end << ") \"" << i.text.toStdString() << "\"";
}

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
Told Selected(int anchor, int cursor)
{
    return {QAccessible::TextSelectionChanged, cursor, {}, {}, anchor, cursor};
}

// A text edit tells only how much it removed, as blanks.
std::vector<Told> RemovedAsBlanks(std::vector<Told> told)
{
    for (Told& t : told)
        t.removed.fill(u' ');
    return told;
}

// An assistive tool listening: the platform's accessibility is switched on, as a screen reader
// switches it, and what the text, caret and selection events of one object tell is recorded.
class ToolListening {
public:
    explicit ToolListening(QObject* watched)
    {
        s_watched = watched;
        s_told.clear();
        QAccessible::installUpdateHandler(&Record);
        Platform()->setActive(true);
    }
    ~ToolListening()
    {
        Platform()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        s_watched = nullptr;
    }
    ToolListening(const ToolListening&) = delete;
    ToolListening& operator=(const ToolListening&) = delete;

    void watch(QObject* watched)
    {
        s_watched = watched;
        s_told.clear();
    }
    std::vector<Told> take()
    {
        return std::exchange(s_told, {});
    }

private:
    static QPlatformAccessibility* Platform()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    static void Record(QAccessibleEvent* event)
    {
        if (event->object() != s_watched)
            return;
        switch (event->type()) {
        case QAccessible::TextInserted: {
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
        text = TextOf(&log);
        ASSERT_NE(text, nullptr);
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&log, Qt::Key(k), modifiers);
    }

    // What a tool reads equals what the view shows.
    void expectToolReadsTheView(const char* step)
    {
        ASSERT_TRUE(SettleLog(log));
        const int size = int(log.logText().size());
        EXPECT_EQ(text->characterCount(), size) << step;
        EXPECT_EQ(text->text(0, size), log.logText()) << step;
        EXPECT_EQ(text->text(0, size), JoinedDisplay(log)) << step;
        EXPECT_EQ(Accessible(&log)->text(QAccessible::Value), log.logText()) << step;
        const int start = std::min(log.cursorPosition(), log.anchorPosition());
        const int end = std::max(log.cursorPosition(), log.anchorPosition());
        EXPECT_EQ(CaretOf(text), (Caret{log.cursorPosition(), start < end ? 1 : 0, start < end ? start : 0, start < end ? end : 0}))
            << step;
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
        edit.setFont(log.font());
        edit.setFrameShape(QFrame::NoFrame);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.resize(log.size());
        edit.setPlainText(text);
        edit.show();
        QTest::qWaitForWindowExposed(&edit);
    }
    // Its display lines, as [start, end) of each.
    std::vector<std::pair<int, int>> lines() const
    {
        std::vector<std::pair<int, int>> out;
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
    for (int i = 0; i < log.displayLineCount(); ++i)
        out.emplace_back(log.displayLineStart(i), log.displayLineStart(i) + int(log.displayLine(i).size()));
    return out;
}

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
        return std::vector<bool>{s.editable, s.multiLine,  s.selectableText, s.focusable, s.focused,
                                 s.readOnly, s.invisible,  s.disabled,       s.offscreen, s.passwordEdit};
    };
    EXPECT_EQ(flags(a), flags(b)) << "without the focus";
    EXPECT_TRUE(a->state().editable && a->state().multiLine && a->state().focusable && !a->state().focused);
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
        for (int o = 0; o <= t.size(); ++o) {
            graphemes.setPosition(o);
            if (graphemes.isAtBoundary())
                EXPECT_EQ(ItemOf(a, Where::At, o, QAccessible::CharBoundary), ItemOf(b, Where::At, o, QAccessible::CharBoundary))
                    << name << " @" << o;
            if (InLetterWord(t, o))
                EXPECT_EQ(ItemOf(a, Where::At, o, QAccessible::WordBoundary), ItemOf(b, Where::At, o, QAccessible::WordBoundary))
                    << name << " @" << o;
            for (auto type : {QAccessible::LineBoundary, QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary})
                EXPECT_EQ(ItemOf(a, Where::At, o, type), ItemOf(b, Where::At, o, type)) << name << " @" << o << " " << type;
        }

        // Keys whose moves a text edit makes alike over these texts.
        const std::pair<int, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Right, Qt::NoModifier},        {Qt::Key_Right, Qt::NoModifier},  {Qt::Key_Right, Qt::ShiftModifier},
            {Qt::Key_Right, Qt::ShiftModifier},     {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_End, Qt::ShiftModifier},
            {Qt::Key_Home, Qt::NoModifier},         {Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Left, Qt::ShiftModifier},
            {Qt::Key_Home, Qt::ControlModifier},    {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
        };
        for (QAccessibleTextInterface* i : {a, b})
            i->setCursorPosition(0);
        EXPECT_EQ(CaretOf(a), CaretOf(b)) << name;
        // The log's keys move by code points, a text edit's by what shows as one character.
        const bool singleUnits = std::none_of(t.begin(), t.end(), [](QChar c) { return c.isSurrogate() || c.isMark(); });
        for (const auto& [k, modifiers] : keys) {
            if (!singleUnits)
                break;
            QTest::keyClick(&log, Qt::Key(k), modifiers);
            QTest::keyClick(&plain.edit, Qt::Key(k), modifiers);
            EXPECT_EQ(CaretOf(a), CaretOf(b)) << name << " key " << k;
        }
        // And the caret and the selection set through the interface.
        const int size = a->characterCount();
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
        const int between = graphemes.isAtBoundary() ? graphemes.position() : int(graphemes.toNextBoundary());
        for (QAccessibleTextInterface* i : {a, b}) {
            i->removeSelection(0);
            i->setCursorPosition(between);
        }
        EXPECT_EQ(CaretOf(a), CaretOf(b)) << name;
        for (QAccessibleTextInterface* i : {a, b})
            i->addSelection(0, size);
        EXPECT_EQ(CaretOf(a), CaretOf(b)) << name;
    }
}

}  // namespace
