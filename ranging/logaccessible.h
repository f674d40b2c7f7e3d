#pragma once
// What assistive tools (screen readers, magnifiers, GUI test tools) get of the log view: an editable
// multi-line text with its caret and selection, read and edited as they read and edit a standard
// plain text edit, and told of every change the view makes. Every answer costs what the answer
// holds, however long the log is.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

class LogView;

class LogAccessible : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
public:
    explicit LogAccessible(LogView* view);

    // Makes every log view answer through this class; repeating it changes nothing.
    static void install();

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // Text, caret and selection, in UTF-16 positions of the log's text. Qt's interface holds them in
    // an int: positions past its range are given as its largest, never wrapped.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    friend class LogAccessibleStep;
    struct Span {
        qsizetype start = -1;
        qsizetype end = -1;
    };

    LogView* view() const;
    Span itemAt(qsizetype offset, QAccessible::TextBoundaryType type) const;
    Span lineAt(qsizetype offset) const;
    qsizetype nextItemStart(Span item, QAccessible::TextBoundaryType type) const;
    QString answer(Span item, int* startOffset, int* endOffset) const;
    void reportEdit(qsizetype at, const QString& removed, qsizetype sizeBefore);
    void reportCaret();

    // The caret and the anchor as tools were last told of them.
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    int m_openSteps = 0;
};

// One step of the view that may change its text, caret or selection, from its start to its end
// (made before an edit of [from, to) when the step edits). At its end the step tells assistive tools
// of the edit, then of the caret's and the selection's moves. Steps nest, and only the outermost
// tells of the caret, so a selection the view makes and uses within one step, as Delete does, is
// never announced. Costs a check and nothing more while no tool listens.
class LogAccessibleStep {
public:
    explicit LogAccessibleStep(LogView* view);
    LogAccessibleStep(LogView* view, qsizetype from, qsizetype to);
    ~LogAccessibleStep();
    LogAccessibleStep(const LogAccessibleStep&) = delete;
    LogAccessibleStep& operator=(const LogAccessibleStep&) = delete;

private:
    LogAccessible* m_accessible = nullptr;  // none while no tool listens
    bool m_edits = false;
    qsizetype m_from = 0;
    qsizetype m_sizeBefore = 0;
    QString m_removed;
};
