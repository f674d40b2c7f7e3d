#pragma once
// The measurement log: an editable, wrapping text whose exact content is the log. It keeps the text
// and its display lines itself (LogText), paints only the lines that changed and that are visible,
// and shows the console's appends once per frame, so an append costs the same at the millionth entry
// as at the first. Only line breaks the user typed are part of the text.
#include "ranging/framepacer.h"
#include "ranging/logtext.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPixmap>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // Appends at the end of the log; when the text ends with a line break, in front of that break.
    void appendToLastLine(const QString& s);
    // The exact log text, user line breaks as "\n".
    const QString& logText() const { return m_log.text(); }
    void clearLog();
    // Appends made but not yet shown; they are part of logText() already.
    bool hasPendingAppends() const { return m_stale; }
    // The display lines are provisional: the log is being wrapped anew, piece by piece.
    bool hasPendingWrap() const { return !m_log.isExact(); }
    // Appends are shown by this pacer's frames (the view has its own until one is given), at most
    // once in intervalMs.
    void setFramePacer(FramePacer* pacer, int intervalMs = 0);

    // What a user's typing, clicking and keys do, also for tests.
    qsizetype cursorPosition() const { return m_cursor; }
    qsizetype anchorPosition() const { return m_anchor; }
    void setCursorPosition(qsizetype position, bool keepAnchor = false);
    QString selectedText() const;
    void insertText(const QString& text);  // replaces the selection
    void selectAll();
    void copy();
    void cut();
    void paste();

    // An edit made elsewhere than at the caret (by an assistive tool): like typing, but the caret and
    // the selection keep their place in the text around it.
    void replaceRange(qsizetype from, qsizetype to, const QString& text);

    // The display: its lines as shown, for tests, the benchmarks and assistive tools.
    int displayLineCount() const { return m_log.lineCount(); }
    QString displayLine(int line) const;
    int displayLineOf(qsizetype position) const { return m_log.lineOf(position); }
    qsizetype displayLineStart(int line) const { return m_log.lineStart(line); }
    qsizetype displayLineEnd(int line) const { return m_log.lineEnd(line); }
    // Where a position is shown in the viewport: its x, its line's top and height, no width.
    QRectF positionRect(qsizetype position) const;
    // The position a click at a point of the viewport places the caret at.
    qsizetype positionAt(const QPoint& point) const;
    // Scrolls as little as needed to show the line of a position.
    void ensureVisible(qsizetype position);
    int firstVisibleLine() const { return m_top; }
    // How wide a display line may be.
    qreal wrapWidth() const { return m_log.width(); }
    bool followsEnd() const { return m_followEnd; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    enum class Move { Left, Right, WordLeft, WordRight, Up, Down, LineStart, LineEnd, PageUp, PageDown, Start, End };
    // Where the caret goes: at a soft wrap a position is both the end of one display line and the
    // start of the next, and atLineEnd says it shows at the end of the earlier one.
    struct Place {
        qsizetype position = 0;
        bool atLineEnd = false;
    };
    // A run of the text being composed in a style the input method asked for.
    struct Format {
        qsizetype from = 0;
        qsizetype to = 0;
        QTextCharFormat format;
    };
    struct Composition;

    void noteChange(const LogText::Change& change);
    void showFrame();
    void showChanges();
    void syncScrollRange();
    void updateLines(int first, int last, qreal firstX = 0);
    void rewrap(bool newFont = false);
    void reanchor(qsizetype anchor);
    void setTopLine(int line);
    bool wrapVisibleLines();
    void wrapPiece();
    int visibleLines() const;
    int topMargin() const;
    int lineTop(int line) const;
    QRect caretRect() const;
    QRect caretBox(int line, qreal x) const;
    int cursorLine() const;
    bool wrapsSoftly(int line) const;
    Place placeOnLine(int line, qreal x) const;
    Place placeAt(const QPoint& point) const;
    void placeCursor(Place place, bool keepAnchor);
    void ensureLineVisible(int line);
    void paintLine(QPainter& painter, const LogText& text, int line, int y, const QRect& area, qsizetype selFrom,
                   qsizetype selTo,
                   const std::vector<Format>& formats = {});
    Composition composition() const;
    void showComposingCursor();
    void drawLine(QPainter& painter, int line, int y, const QRect& area, qsizetype selFrom, qsizetype selTo);
    void moveCursor(Move move, bool keepAnchor);
    void replaceSelection(const QString& text);
    qsizetype editRange(qsizetype from, qsizetype to, const QString& text);
    void deleteAround(bool forward, bool word);
    void userEdited();
    void ensureCursorVisible();
    void restartCaret();
    void adjustForEdit(qsizetype at, qsizetype removed, qsizetype added);
    bool handleShortcut(QKeyEvent* event);
    void selectWordAt(qsizetype position);
    void toSelectionClipboard();

    LogText m_log;
    std::unique_ptr<CharAdvances> m_advances;
    FramePacer* m_pacer = nullptr;
    FrameCadence m_cadence{0};
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    bool m_cursorAtLineEnd = false;  // see Place
    // The selection's bounds, whichever way it was made.
    qsizetype selectionStart() const { return std::min(m_cursor, m_anchor); }
    qsizetype selectionEnd() const { return std::max(m_cursor, m_anchor); }
    qreal m_wantX = -1;  // the column Up and Down keep
    int m_top = 0;       // first line at the top of the view
    bool m_followEnd = true;
    bool m_placing = false;  // the scroll bar is being set for a view that is then painted whole
    bool m_stale = false;
    int m_dirtyFrom = -1;  // display lines changed since the last frame
    int m_dirtyTo = -1;
    qreal m_dirtyFromX = 0;  // on the first changed line, where the change begins
    bool m_linesMoved = false;
    int m_lineHeight = 1;
    int m_ascent = 0;
    bool m_caretOn = false;
    bool m_selecting = false;
    QPoint m_dragPoint;
    // The text being composed: shown in place at the caret, never part of the log.
    QString m_preedit;
    qsizetype m_preeditCursor = 0;
    bool m_preeditCursorShown = true;
    std::vector<Format> m_preeditFormats;
    int m_composeShift = 0;  // lines the view shows below its scroll range so the composing stays in sight
    QBasicTimer m_caretTimer;
    QBasicTimer m_dragScroll;
    QTimer m_wrapTimer;  // wraps the log piece by piece while its display lines are provisional
    // Lines drawn whole, as pictures: after a change of width the lines in view are mostly those
    // shown at that width before (the large reading's width goes back and forth), copied at once.
    struct LineImage {
        qsizetype start = 0;
        qsizetype next = 0;  // the next line's start, or the text's end
        quint64 edits = 0;
        int group = 0;  // the palette's colour group
        QPixmap image;
        quint64 used = 0;
    };
    std::vector<LineImage> m_lineImages;
    quint64 m_linesDrawn = 0;
};
