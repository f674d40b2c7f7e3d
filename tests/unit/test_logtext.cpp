#include "ranging/logtext.h"
#include "support/logview_testing.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

// Every character one unit wide and tab stops every 8, so a line of width w holds w characters.
struct Fixture {
    explicit Fixture(qreal width) { log.setWidth(width, &advances); }
    CharAdvances advances{1.0};
    LogText log;

    QStringList lines() const
    {
        QStringList out;
        for (int i = 0; i < log.lineCount(); ++i)
            out << log.text().mid(log.lineStart(i), log.lineEnd(i) - log.lineStart(i));
        return out;
    }
};

// The display lines put together again, with the line breaks the text holds: the text itself.
QString Joined(const LogText& log)
{
    QString out;
    for (int i = 0; i < log.lineCount(); ++i) {
        out += log.text().mid(log.lineStart(i), log.lineEnd(i) - log.lineStart(i));
        if (log.lineEnd(i) < log.text().size() && log.text()[log.lineEnd(i)] == u'\n')
            out += u'\n';
    }
    return out;
}

// What wrapping the whole text afresh gives; an edit must leave the same lines.
std::vector<qsizetype> FreshStarts(const QString& text, qreal width, CharAdvances* advances = nullptr)
{
    CharAdvances oneWide(1.0);
    LogText fresh;
    fresh.append(text);
    fresh.setWidth(width, advances ? advances : &oneWide);
    std::vector<qsizetype> starts;
    for (int i = 0; i < fresh.lineCount(); ++i)
        starts.push_back(fresh.lineStart(i));
    return starts;
}

// The append rule on plain text: at the end, or in front of a final line break.
void AppendTo(QString& model, const QString& piece)
{
    if (model.endsWith(u'\n'))
        model.insert(model.size() - 1, WithPlainBreaks(piece));
    else
        model += WithPlainBreaks(piece);
}

std::vector<qsizetype> Starts(const LogText& log)
{
    std::vector<qsizetype> starts;
    for (int i = 0; i < log.lineCount(); ++i)
        starts.push_back(log.lineStart(i));
    return starts;
}

TEST(LogText, AppendGoesToTheEndOrInFrontOfTheFinalBreak)
{
    struct Case {
        const char* before;
        const char* appended;  // appended piece by piece, split at '|'
        const char* after;
    };
    const Case cases[] = {
        {"", "a|b", "ab"},
        {"x", "a|b", "xab"},
        {"x\n", "a|b", "xab\n"},
        {"\n", "a|b", "ab\n"},
        {"x\n\n", "a|b", "x\nab\n"},
        {"x\ny", "a|b", "x\nyab"},
        {"x", "w|a\nb|c", "xwa\nbc"},
        {"x\n", "w|a\r\nb|c", "xwa\nbc\n"},
        {"", "w|a\rb\n|c", "wa\nbc\n"},
    };
    for (const Case& c : cases) {
        Fixture f(100);
        f.log.replace(0, 0, QString::fromUtf8(c.before));
        for (const QString& piece : QString::fromUtf8(c.appended).split(u'|'))
            f.log.append(piece);
        EXPECT_EQ(f.log.text(), QString::fromUtf8(c.after)) << "before: " << c.before;
        EXPECT_EQ(Joined(f.log), f.log.text());
    }
}

TEST(LogText, WrapsAfterBlanksOrAnywhereInALongWord)
{
    struct Case {
        const char* text;
        qreal width;
        QStringList lines;
    };
    const Case cases[] = {
        {"1.000m 2.000m 3.000m ", 14, {"1.000m 2.000m ", "3.000m "}},
        {"1.000m 2.000m 3.000m ", 13, {"1.000m 2.000m ", "3.000m "}},
        {"1.000m 2.000m 3.000m ", 12, {"1.000m ", "2.000m ", "3.000m "}},
        // Blanks at a wrap hang past the edge; no empty line follows.
        {"abc   def", 4, {"abc   ", "def"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"ab\ncd ef", 3, {"ab", "cd ", "ef"}},
        {"ab\n", 10, {"ab", ""}},
        {"", 10, {""}},
        // Ideographs break between each other.
        {"测距模块测距", 4, {"测距模块", "测距"}},
        // A single character wider than the line still gets a line of its own.
        {"abc", 0.5, {"a", "b", "c"}},
        // Tabs go to the next stop of 8.
        {"a\tb c", 10, {"a\tb ", "c"}},
    };
    for (const Case& c : cases) {
        Fixture f(c.width);
        f.log.append(QString::fromUtf8(c.text));
        EXPECT_EQ(f.lines(), c.lines) << c.text << " at " << c.width;
        EXPECT_EQ(Joined(f.log), f.log.text()) << c.text;
    }
}

TEST(LogText, PositionsAndColumns)
{
    Fixture f(6);
    f.log.append(QStringLiteral("abc def ghi"));  // "abc ", "def ", "ghi"
    ASSERT_EQ(f.log.lineCount(), 3);
    EXPECT_EQ(f.log.lineOf(0), 0);
    EXPECT_EQ(f.log.lineOf(3), 0);
    EXPECT_EQ(f.log.lineOf(4), 1);  // at a wrap the later line
    EXPECT_EQ(f.log.lineOf(11), 2);
    EXPECT_EQ(f.log.xOf(6), 2);
    EXPECT_EQ(f.log.positionAt(1, 1.4), 5);
    EXPECT_EQ(f.log.positionAt(1, 1.6), 6);
    EXPECT_EQ(f.log.positionAt(2, 99), 11);
    EXPECT_EQ(f.log.positionAt(0, -5), 0);
}

// Edits anywhere, appends and new widths, checked against wrapping the whole text afresh: the
// lines kept edit by edit are exactly those of a fresh wrap, and together they are the text.
TEST(LogText, EditsLeaveTheLinesAFreshWrapGives)
{
    std::mt19937 random(20261217);
    auto pick = [&](int n) { return int(random() % unsigned(n + 1)); };
    const QStringList pieces = {QStringLiteral("12.345m(0.025s) "), QStringLiteral("7"),
                                QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("测距"),
                                QStringLiteral("\t"), QStringLiteral("longwordwithoutblanks"),
                                QStringLiteral("a\r\nb"), QString(QChar(0xD83D)) + QChar(0xDE00)};
    for (int run = 0; run < 20; ++run) {
        qreal width = 5 + pick(40);
        Fixture f(width);
        QString model;
        for (int step = 0; step < 300; ++step) {
            const QString piece = pieces[pick(int(pieces.size()) - 1)];
            switch (random() % 5) {
            case 0:
            case 1:
                f.log.append(piece);
                AppendTo(model, piece);
                break;
            case 2: {
                const int at = pick(int(model.size()));
                f.log.replace(at, at, piece);
                model = f.log.text();  // the edit may move off half a surrogate pair
                break;
            }
            case 3: {
                const int from = pick(int(model.size()));
                const int to = from + pick(std::min<int>(30, int(model.size()) - from));
                f.log.replace(from, to, QString());
                model = f.log.text();
                break;
            }
            case 4:
                if (random() % 10 == 0) {
                    width = 3 + pick(50);
                    f.log.setWidth(width, &f.advances);
                }
                break;
            }
            ASSERT_EQ(f.log.text(), model) << "run " << run << " step " << step;
            ASSERT_EQ(Starts(f.log), FreshStarts(f.log.text(), width)) << "run " << run << " step " << step;
            ASSERT_EQ(Joined(f.log), f.log.text()) << "run " << run << " step " << step;
        }
    }
}

TEST(LogText, AppendReportsOnlyTheLastLineAsChanged)
{
    Fixture f(20);
    for (int i = 0; i < 50; ++i)
        f.log.append(QStringLiteral("1.000m "));
    const int lines = f.log.lineCount();
    const LogText::Change grew = f.log.append(QStringLiteral("2m "));  // fits on the last line
    EXPECT_EQ(grew.first, lines - 1);
    EXPECT_EQ(grew.last, lines - 1);
    EXPECT_EQ(grew.lineDelta, 0);
    const LogText::Change wrapped = f.log.append(QStringLiteral("3.000000m "));
    EXPECT_EQ(wrapped.first, lines - 1);
    EXPECT_EQ(wrapped.lineDelta, 1);
    EXPECT_EQ(wrapped.last, lines);
}

TEST(LogText, ClearLeavesOneEmptyLine)
{
    Fixture f(10);
    f.log.append(QStringLiteral("1.000m 2.000m 3.000m\n4"));
    const LogText::Change change = f.log.clear();
    EXPECT_EQ(f.log.text(), QString());
    EXPECT_EQ(f.log.lineCount(), 1);
    EXPECT_EQ(change.lineDelta, 1 - 4);
}

// ---- a real proportional face ----

QString LineText(const LogText& log, int line)
{
    return log.text().mid(log.lineStart(line), log.lineEnd(line) - log.lineStart(line));
}

QStringList Lines(const LogText& log)
{
    QStringList out;
    for (int i = 0; i < log.lineCount(); ++i)
        out << LineText(log, i);
    return out;
}

qreal WidthOf(const QString& s, CharAdvances& advances)
{
    LogText one;
    one.append(s);
    one.setWidth(1e9, &advances);
    return one.xOf(s.size());
}

// The display is one partition of the text into lines: ascending starts from 0, together the text.
void ExpectWholeText(const LogText& log, const std::string& where)
{
    ASSERT_EQ(log.lineStart(0), 0) << where;
    for (int i = 1; i < log.lineCount(); ++i)
        ASSERT_LT(log.lineStart(i - 1), log.lineStart(i)) << where << ", line " << i;
    ASSERT_EQ(Joined(log), log.text()) << where;
}

// Each of the lines ends where wrapping from its own start ends it.
void ExpectWrappedFrom(const LogText& log, int first, int count, CharAdvances& advances, const std::string& where)
{
    for (int i = first; i < std::min(log.lineCount(), first + count); ++i) {
        const qsizetype start = log.lineStart(i);
        const std::vector<qsizetype> rest = FreshStarts(log.text().mid(start), log.width(), &advances);
        if (i + 1 < log.lineCount())
            ASSERT_TRUE(rest.size() > 1 && start + rest[1] == log.lineStart(i + 1)) << where << ", line " << i;
        else
            ASSERT_EQ(rest.size(), 1u) << where << ", last line " << i;
    }
}

// What an edit reports is what a view repaints: nothing outside it may look different.
void ExpectChangeCovers(const QStringList& before, const LogText& log, const LogText::Change& change,
                        CharAdvances& advances, const std::string& where)
{
    const QStringList after = Lines(log);
    ASSERT_EQ(after.size() - before.size(), change.lineDelta) << where;
    for (int i = 0; i < change.first; ++i)
        ASSERT_EQ(after[i], before[i]) << where << ", line " << i << " above the change";
    for (int i = change.last + 1; i < after.size(); ++i)
        ASSERT_EQ(after[i], before[i - change.lineDelta]) << where << ", line " << i << " below the change";
    const QString& was = before[change.first];
    const QString& now = after[change.first];
    qsizetype same = 0;
    while (same < was.size() && same < now.size() && was[same] == now[same])
        ++same;
    // Left of firstX both show the same characters.
    if (same < std::max(was.size(), now.size()))
        ASSERT_LE(change.firstX, WidthOf(now.left(same), advances) + 1e-9) << where << ", line " << change.first;
}

// The example of a line that an edit lets take more: the width holds "i mmmm", so "i mmmmWW" shows
// as [i ][mmmm][WW]; without the "WW" a fresh wrap gives [i mmmm], and so must the edit.
TEST(LogText, AnEditAtALinesStartRewrapsAsFarUpAsItMatters)
{
    CharAdvances advances(ProportionalLogFont(13));
    struct Case {
        const char* text;
        const char* fits;  // the width holds exactly this
        qsizetype from, to;
        const char* inserted;
        QStringList before, after;
    };
    const Case cases[] = {
        {"i mmmmWW", "i mmmm", 6, 8, "", {"i ", "mmmm", "WW"}, {"i mmmm"}},
        // The same by typing a blank: "mmmm" becomes a word of its own that fits up there.
        {"i mmmmWW", "i mmmm", 6, 6, " ", {"i ", "mmmm", "WW"}, {"i mmmm ", "WW"}},
        // A user's line break in front of the word.
        {"ab\ni mmmmWW", "i mmmm", 9, 11, "", {"ab", "i ", "mmmm", "WW"}, {"ab", "i mmmm"}},
    };
    for (const Case& c : cases) {
        LogText log;
        log.append(QString::fromUtf8(c.text));
        log.setWidth(WidthOf(QString::fromUtf8(c.fits), advances), &advances);
        ASSERT_EQ(Lines(log), c.before) << c.text;
        const QStringList before = Lines(log);
        const LogText::Change change = log.replace(c.from, c.to, QString::fromUtf8(c.inserted));
        EXPECT_EQ(Lines(log), c.after) << c.text;
        EXPECT_EQ(Starts(log), FreshStarts(log.text(), log.width(), &advances)) << c.text;
        ExpectChangeCovers(before, log, change, advances, c.text);
    }
}

// The console's append can take the user's last word along: the joined word wraps, and the line it
// left is reported changed from where the word began, not from where the append began.
TEST(LogText, AnAppendThatWrapsTheLastWordReportsTheLineChangedFromThatWord)
{
    CharAdvances advances(ProportionalLogFont(13));
    LogText log;
    for (int i = 0; i < 4; ++i)
        log.append(QStringLiteral("1.234m "));
    log.replace(log.size(), log.size(), QStringLiteral("note"));
    log.setWidth(WidthOf(log.text() + QStringLiteral("12"), advances), &advances);
    ASSERT_EQ(log.lineCount(), 1);
    const QStringList before = Lines(log);
    const LogText::Change change = log.append(QStringLiteral("12.345m "));
    EXPECT_EQ(Lines(log), QStringList({"1.234m 1.234m 1.234m 1.234m ", "note12.345m "}));
    EXPECT_EQ(change.first, 0);
    EXPECT_EQ(change.firstX, WidthOf(QStringLiteral("1.234m 1.234m 1.234m 1.234m "), advances));
    ExpectChangeCovers(before, log, change, advances, "append");
}

// Many short texts of narrow and wide letters and long words, edited at a line's start: wherever an
// edit lets a line above take more, the lines are a fresh wrap's.
TEST(LogText, EditsAtLineStartsRewrapTheLinesAboveThatCanTakeMore)
{
    CharAdvances advances(ProportionalLogFont(13));
    std::mt19937 random(20270116);
    auto pick = [&](int n) { return int(random() % unsigned(n + 1)); };
    const QStringList tokens = {QStringLiteral("i "), QStringLiteral("i"), QStringLiteral("m"), QStringLiteral("mmm"),
                                QStringLiteral("W"), QStringLiteral("WW"), QStringLiteral(" "), QStringLiteral("1.5m ")};
    for (int round = 0; round < 4000; ++round) {
        QString text;
        for (int i = 1 + pick(30); i > 0; --i)
            text += tokens[pick(int(tokens.size()) - 1)];
        LogText log;
        log.append(text);
        log.setWidth(15 + pick(70), &advances);
        const int line = pick(log.lineCount() - 1);
        const qsizetype from = log.lineStart(line) + (random() % 2 ? 0 : pick(2));
        const qsizetype to = std::min<qsizetype>(text.size(), from + pick(8));
        const QStringList before = Lines(log);
        const LogText::Change change = log.replace(from, to, random() % 3 ? QString() : tokens[pick(int(tokens.size()) - 1)]);
        const std::string where = "round " + std::to_string(round) + ": \"" + text.toStdString() + "\"";
        ASSERT_EQ(Starts(log), FreshStarts(log.text(), log.width(), &advances)) << where;
        ASSERT_NO_FATAL_FAILURE(ExpectChangeCovers(before, log, change, advances, where));
    }
}

// A new width wraps only the lines asked for; the rest keep their lines, numbered as before, until
// the exact wrap, made piece by piece, replaces them.
TEST(LogText, ANewWidthWrapsTheLinesInViewAtOnceAndTheRestPieceByPiece)
{
    CharAdvances advances(ProportionalLogFont(13));
    LogText log;
    log.setWrapAtOnce(2000);
    log.setWidth(400, &advances);
    for (int i = 0; i < 1000; ++i)
        log.append(QStringLiteral("%1.%2m(0.025s) ").arg(i % 97).arg(i % 1000, 3, 10, QLatin1Char('0')));
    const std::vector<qsizetype> wide = Starts(log);
    EXPECT_FALSE(log.showWidth(230, &advances, 100, 12));
    EXPECT_FALSE(log.isExact());
    ExpectWholeText(log, "provisional");
    const std::vector<qsizetype> shown = Starts(log);
    EXPECT_TRUE(std::equal(wide.begin(), wide.begin() + 101, shown.begin())) << "the lines above keep their places";
    ExpectWrappedFrom(log, 100, 12, advances, "provisional");
    int pieces = 0;
    while (!log.wrapMore(QDeadlineTimer(0)))
        ASSERT_LT(++pieces, 10000);
    EXPECT_GT(pieces, 2);
    EXPECT_TRUE(log.isExact());
    EXPECT_EQ(Starts(log), FreshStarts(log.text(), 230, &advances));

    // The old width comes back: shown at once, readings appended meanwhile included.
    log.append(QStringLiteral("12.345m(0.025s) 9.876m(0.025s) "));
    EXPECT_TRUE(log.showWidth(400, &advances, 0, 12));
    EXPECT_EQ(Starts(log), FreshStarts(log.text(), 400, &advances));
    EXPECT_TRUE(log.showWidth(230, &advances, 0, 12));
    EXPECT_EQ(Starts(log), FreshStarts(log.text(), 230, &advances));
    // An edit near the start leaves the kept wrap of the other width to be made again.
    log.replace(3, 3, QStringLiteral("W"));
    ASSERT_TRUE(log.isExact() || log.wrapMore(QDeadlineTimer(QDeadlineTimer::Forever)));
    EXPECT_FALSE(log.showWidth(400, &advances, 0, 12));
    ExpectWrappedFrom(log, 0, 12, advances, "again");
    EXPECT_TRUE(log.wrapMore(QDeadlineTimer(QDeadlineTimer::Forever)));
    EXPECT_EQ(Starts(log), FreshStarts(log.text(), 400, &advances));
}

// Appends, edits, widths that come and go, some of them left half wrapped, with characters of
// very different widths: the display is always the whole text, the lines asked for are wrapped,
// every change reports what it changed, and once exact the lines are those of a fresh wrap.
TEST(LogText, ProportionalTextKeepsAFreshWrapsLinesThroughEditsAndWidths)
{
    CharAdvances advances(ProportionalLogFont(13));
    std::mt19937 random(20270114);
    auto pick = [&](int n) { return int(random() % unsigned(n + 1)); };
    const QStringList pieces = {QStringLiteral("12.345m(0.025s) "), QStringLiteral("9.876m "), QStringLiteral("i"),
                                QStringLiteral("m"), QStringLiteral("W"), QStringLiteral(" "), QStringLiteral("  "),
                                QStringLiteral("\n"), QStringLiteral("测距模块"), QStringLiteral("\t"),
                                QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiii"), QStringLiteral("WWWWWWWWWWWW"),
                                QStringLiteral("mmmmi immmm"), QStringLiteral("i "), QStringLiteral("mmmmmm"),
                                QStringLiteral("a\r\nb"), QString(QChar(0xD83D)) + QChar(0xDE00)};
    for (int run = 0; run < 24; ++run) {
        LogText log;
        // Half the runs wrap little at once, so that most changes leave the display provisional.
        if (run % 2)
            log.setWrapAtOnce(20 + pick(200));
        // Narrow views break many words; a line then holds a word or two.
        const int widest = run % 3 ? 320 : 90;
        log.setWidth(20 + pick(widest - 20), &advances);
        QString model;
        for (int step = 0; step < 250; ++step) {
            const std::string where = "run " + std::to_string(run) + " step " + std::to_string(step);
            const QString piece = pieces[pick(int(pieces.size()) - 1)];
            const QStringList before = Lines(log);
            std::optional<LogText::Change> change;
            switch (random() % 8) {
            case 0:
            case 1:
                change = log.append(piece);
                AppendTo(model, piece);
                break;
            case 2: {
                const int at = pick(int(model.size()));
                change = log.replace(at, at, piece);
                model = log.text();  // the edit may move off half a surrogate pair
                break;
            }
            case 3: {
                // Often at a line's start, where an edit may let the lines above take more.
                const qsizetype from = random() % 2 ? log.lineStart(pick(log.lineCount() - 1)) : pick(int(model.size()));
                const qsizetype to = from + pick(int(std::min<qsizetype>(40, model.size() - from)));
                change = log.replace(from, to, random() % 3 ? QString() : piece);
                model = log.text();
                break;
            }
            case 4: {
                const int first = pick(log.lineCount() - 1);
                const int lines = 1 + pick(8);
                log.showWidth(20 + pick(widest - 20), &advances, first, lines);
                ASSERT_NO_FATAL_FAILURE(ExpectWrappedFrom(log, log.isExact() ? 0 : first, lines, advances, where + " new width"));
                break;
            }
            case 5:
                log.wrapMore(QDeadlineTimer(0));
                break;
            case 6: {
                const int first = pick(log.lineCount() - 1);
                const int lines = 1 + pick(8);
                log.wrapLines(first, lines);
                ASSERT_NO_FATAL_FAILURE(ExpectWrappedFrom(log, first, lines, advances, where + " wrapped lines"));
                break;
            }
            case 7:
                if (random() % 4 == 0)
                    log.wrapMore(QDeadlineTimer(QDeadlineTimer::Forever));
                break;
            }
            ASSERT_EQ(log.text(), model) << where;
            ASSERT_NO_FATAL_FAILURE(ExpectWholeText(log, where));
            if (change)
                ASSERT_NO_FATAL_FAILURE(ExpectChangeCovers(before, log, *change, advances, where));
            if (log.isExact())
                ASSERT_EQ(Starts(log), FreshStarts(log.text(), log.width(), &advances)) << where;
        }
        while (!log.wrapMore(QDeadlineTimer(QDeadlineTimer::Forever)) && !log.isExact()) {
        }
        EXPECT_EQ(Starts(log), FreshStarts(log.text(), log.width(), &advances)) << "run " << run;
    }
}

}  // namespace
