#pragma once
// Controls with the event rules both windows are written for: a program change raises the control's
// event at once and only when the value really changes; radio groups and scroll bars clamp.
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QGridLayout;

// A line edit whose typed characters pass a key filter first. The filter sees the character code
// (8 backspace, 13 enter, 127 delete, else the typed character) and sets it to 0 to drop it.
// Navigation keys and Ctrl shortcuts are not characters and pass. setText() of the text it already
// holds raises no textChanged (QLineEdit's own rule).
class KeyFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    using KeyFilter = std::function<void(char& key)>;
    explicit KeyFilterEdit(QWidget* parent = nullptr);
    void setKeyFilter(KeyFilter filter) { m_filter = std::move(filter); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    KeyFilter m_filter;
};

// A captionless group of radio buttons in columns. itemIndex() is -1 when none is selected;
// setItemIndex() clamps to -1 .. count-1 and emits clicked() when the selection changes, as a
// user's choice does.
class RadioGroup : public QWidget {
    Q_OBJECT
public:
    RadioGroup(const QStringList& items, int columns, QWidget* parent = nullptr);
    int itemIndex() const { return m_index; }
    void setItemIndex(int index);
    int count() const;
    QString itemText(int index) const;

signals:
    void clicked();

private:
    void select(int index);
    QButtonGroup* m_group;
    int m_index = -1;
};

// A label or picture that reports clicks.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
