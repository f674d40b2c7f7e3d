#include "ranging/logview.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

// The display cuts the log into paragraphs of at most kSliceChars: Qt lays out a whole paragraph
// again on every change, so one growing paragraph makes each append slower than the last. The
// cut is a "soft" paragraph break that is not part of the log text. It is marked on the block's
// char format, which belongs to the separator in front of the block: a deletion that merges
// blocks keeps the separator in front of the first of them, so the mark stays right (the block
// format and the user state follow the last block instead). A block the user creates (Enter,
// paste) starts with user state -1 and may inherit a copied mark, so such blocks are made hard.

namespace {
constexpr int kSliceChars = 4096;
constexpr int kFrameMs = 16;
constexpr int kSoftProperty = QTextFormat::UserProperty + 1;
constexpr int kKnownBlock = 0;  // user state of a block whose mark is right

bool isSoft(const QTextBlock& block)
{
    return block.userState() == kKnownBlock && block.charFormat().boolProperty(kSoftProperty)
           && block.blockNumber() > 0;
}

QTextCharFormat softFormat()
{
    QTextCharFormat format;
    format.setProperty(kSoftProperty, true);
    return format;
}

// Normalises the line breaks of appended text to '\n', the form the document keeps.
QString withPlainBreaks(const QString& s)
{
    QString r = s;
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    r.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    r.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return r;
}

bool hasBreak(const QString& s)
{
    for (QChar c : s)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            return true;
    return false;
}
}  // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent), m_flushTimer(new QTimer(this))
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // The console's appends must not be undoable, and an undo history would double the memory.
    setUndoRedoEnabled(false);

    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(kFrameMs);
    connect(m_flushTimer, &QTimer::timeout, this, &LogView::flushPending);
    // The range grows again after a flush once the last lines are laid out, so following the end
    // is a state kept from the bar's own moves, applied whenever the range changes.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar] { m_followEnd = bar->value() >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (m_followEnd)
            bar->setValue(bar->maximum());
    });
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int charsAdded) {
                if (!m_writing)
                    repairBlocks(position, charsAdded);
            });
}

void LogView::appendToLastLine(const QString& s)
{
    if (hasBreak(s)) {
        // Rare: text after a break inside s goes after it, not in front of the log's final break.
        m_pending += withPlainBreaks(s);
        flushPending();
        return;
    }
    m_pending += s;
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

QString LogView::logText() const
{
    QString text = textBetween(0, document()->characterCount() - 1);
    if (!m_pending.isEmpty()) {
        if (text.endsWith(QLatin1Char('\n')))
            text.insert(text.size() - 1, m_pending);
        else
            text += m_pending;
    }
    return text;
}

void LogView::clearLog()
{
    m_flushTimer->stop();
    m_pending.clear();
    m_writing = true;
    clear();
    m_writing = false;
}

QString LogView::textBetween(int from, int to) const
{
    QString text;
    text.reserve(to - from);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        if (start > from && !isSoft(block))
            text += QLatin1Char('\n');
        const QString blockText = block.text();
        const int first = std::max(from - start, 0);
        const int last = std::min<int>(to - start, blockText.size());
        if (last > first)
            text += QStringView(blockText).mid(first, last - first);
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));  // Shift+Enter
    return text;
}

QMimeData* LogView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

// Where an append goes: the end of the log text, or in front of its final line break.
int LogView::appendPosition() const
{
    for (QTextBlock block = document()->lastBlock(); block.isValid(); block = block.previous()) {
        const QString text = block.text();
        if (!text.isEmpty()) {
            const int end = block.position() + text.size();
            return text.endsWith(QChar::LineSeparator) ? end - 1 : end;
        }
        if (block.blockNumber() > 0 && !isSoft(block))
            return block.position() - 1;  // an empty last line: the log ends with a line break
    }
    return 0;
}

void LogView::flushPending()
{
    m_flushTimer->stop();
    if (m_pending.isEmpty())
        return;
    m_writing = true;
    QTextCursor cursor(document());
    cursor.setPosition(appendPosition());
    insertText(cursor, m_pending);
    m_writing = false;
    m_pending.clear();
}

void LogView::insertText(QTextCursor& cursor, QStringView text)
{
    while (true) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        insertSlices(cursor, lineEnd < 0 ? text : text.left(lineEnd));
        if (lineEnd < 0)
            return;
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.block().setUserState(kKnownBlock);
        text = text.mid(lineEnd + 1);
    }
}

// Inserts text without line breaks, cutting the paragraph with soft breaks where it grows too long.
// A cut goes after a blank when there is one, so entries stay whole on screen.
void LogView::insertSlices(QTextCursor& cursor, QStringView text)
{
    while (!text.isEmpty()) {
        const int blockChars = cursor.block().length() - 1;
        const int room = kSliceChars - blockChars;
        qsizetype take = text.size();
        if (take > room) {
            take = room > 0 ? text.left(room).lastIndexOf(QLatin1Char(' ')) + 1 : 0;
            if (take == 0 && blockChars == 0)
                take = std::min<qsizetype>(text.size(), kSliceChars);
        }
        if (take > 0) {
            cursor.insertText(text.left(take).toString(), QTextCharFormat());
            text = text.mid(take);
        }
        if (!text.isEmpty()) {
            cursor.insertBlock(QTextBlockFormat(), softFormat());
            cursor.block().setUserState(kKnownBlock);
        }
    }
}

// After a user edit: blocks it created are hard line breaks, whatever mark they inherited.
void LogView::repairBlocks(int position, int charsAdded)
{
    QTextDocument* doc = document();
    QTextBlock block = doc->findBlock(position);
    const QTextBlock last = doc->findBlock(position + charsAdded);
    if (block.isValid() && block.previous().isValid())
        block = block.previous();
    m_writing = true;
    for (; block.isValid(); block = block.next()) {
        if (block.userState() != kKnownBlock) {
            QTextCursor cursor(block);
            cursor.setBlockCharFormat(QTextCharFormat());
            block.setUserState(kKnownBlock);
        }
        if (last.isValid() && block.blockNumber() >= last.blockNumber())
            break;
    }
    m_writing = false;
}

#include "moc_logview.cpp"
