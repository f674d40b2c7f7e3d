#include "common/widgets.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>

namespace {

// What a typed character is called in the filter when it has no 8-bit code: a control character
// that no filter accepts, so a numeric field refuses it like any other foreign character.
constexpr char kForeignCharacter = 0x1A;

bool IsShortcut(Qt::KeyboardModifiers modifiers)
{
    // AltGr arrives as Ctrl+Alt on some keyboards and types characters.
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    return (ctrl && !alt) || modifiers.testFlag(Qt::MetaModifier);
}

char CodeOf(QChar c)
{
    return c.unicode() < 256 ? static_cast<char>(c.unicode()) : kForeignCharacter;
}

QKeyEvent KeyEventFor(char code, const QKeyEvent& original)
{
    const auto byte = static_cast<unsigned char>(code);
    switch (byte) {
    case 8:
        return QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, original.modifiers(), QStringLiteral("\b"));
    case 13:
        return QKeyEvent(QEvent::KeyPress, Qt::Key_Return, original.modifiers(), QStringLiteral("\r"));
    case 127:
        return QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, original.modifiers(), QString(QChar(127)));
    default: {
        const QChar c(byte);
        const int key = c.isLetterOrNumber() || c.isPunct() || c.isSymbol() || c.isSpace()
            ? static_cast<int>(c.toUpper().unicode())
            : static_cast<int>(Qt::Key_unknown);
        return QKeyEvent(QEvent::KeyPress, key, original.modifiers(), QString(c));
    }
    }
}

} // namespace

KeyFilterEdit::KeyFilterEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void KeyFilterEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_filter || IsShortcut(event->modifiers())) {
        QLineEdit::keyPressEvent(event);
        return;
    }

    char code = 0;
    switch (event->key()) {
    case Qt::Key_Backspace:
        code = 8;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        code = 13;
        break;
    case Qt::Key_Delete:
        code = 127;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QLineEdit::keyPressEvent(event);
        return;
    default: {
        const QString text = event->text();
        if (text.isEmpty()) {
            // Navigation and modifier keys type nothing.
            QLineEdit::keyPressEvent(event);
            return;
        }
        if (text.size() > 1) {
            // Several characters from one key: each one is judged on its own.
            for (const QChar c : text) {
                char each = CodeOf(c);
                const char typed = each;
                m_filter(each);
                if (each == 0)
                    continue;
                QKeyEvent single = each == typed
                    ? QKeyEvent(QEvent::KeyPress, event->key(), event->modifiers(), QString(c))
                    : KeyEventFor(each, *event);
                QLineEdit::keyPressEvent(&single);
            }
            event->accept();
            return;
        }
        code = CodeOf(text.front());
        break;
    }
    }

    const char typed = code;
    m_filter(code);
    if (code == 0) {
        event->accept();  // dropped: the key goes nowhere else either
        return;
    }
    if (code == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent replaced = KeyEventFor(code, *event);
    QLineEdit::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void KeyFilterEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Text committed by an input method is typed text too.
    if (!m_filter || event->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QString kept;
    for (const QChar c : event->commitString()) {
        char code = CodeOf(c);
        const char typed = code;
        m_filter(code);
        if (code == 0)
            continue;
        kept += code == typed ? c : QChar(static_cast<unsigned char>(code));
    }
    if (kept == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}

RadioGroup::RadioGroup(const QStringList& items, int columns, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    const int count = static_cast<int>(items.size());
    const int cols = qBound(1, columns, qMax(1, count));
    const int rows = (count + cols - 1) / cols;
    // Items fill the first column top to bottom, then the next.
    for (int i = 0; i < count; ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        m_group->addButton(button, i);
        layout->addWidget(button, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Clicks, arrow keys and mnemonics all end here; a program change has set m_index first.
        if (checked && id != m_index)
            select(id);
    });
}

int RadioGroup::count() const
{
    return static_cast<int>(m_group->buttons().size());
}

QString RadioGroup::itemText(int index) const
{
    const QAbstractButton* button = m_group->button(index);
    return button ? button->text() : QString();
}

void RadioGroup::setItemIndex(int index)
{
    select(qBound(-1, index, count() - 1));
}

void RadioGroup::select(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    if (index >= 0) {
        m_group->button(index)->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group will not let its last checked button go.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    emit clicked();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
