#pragma once
// The measurement log: an editable text whose exact content is the log. Appends are gathered and
// shown once per screen frame, and the display is cut into paragraphs of a few kilobytes, so an
// append costs the same at the millionth entry as at the first. Only line breaks the user typed are
// part of the text.
#include <QPlainTextEdit>
#include <QString>

class QTextBlock;
class QTextCursor;
class QTimer;

class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // Appends at the end of the log; when the text ends with a line break, in front of that break.
    void appendToLastLine(const QString& s);
    // The exact log text, user line breaks as "\n".
    QString logText() const;
    void clearLog();
    // Appends gathered but not yet shown; they are part of logText() already.
    bool hasPendingAppends() const { return !m_pending.isEmpty(); }

protected:
    // Copies and drags carry the log text, without the display's soft breaks.
    QMimeData* createMimeDataFromSelection() const override;

private:
    void flushPending();
    int appendPosition() const;
    void insertText(QTextCursor& cursor, QStringView text);
    void insertSlices(QTextCursor& cursor, QStringView text);
    void repairBlocks(int position, int charsAdded);
    QString textBetween(int from, int to) const;
    QString m_pending;
    QTimer* m_flushTimer;
    bool m_writing = false;     // our own document changes, not the user's
    bool m_followEnd = true;    // scrolled to the end: stay there as the log grows
};
