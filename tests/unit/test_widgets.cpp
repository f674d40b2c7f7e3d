/*
 * Exercises three widgets: a line edit that passes each typed character through a filter before
 * inserting it, a radio group with an item index, and a label that signals clicks. The fixture
 * installs a digit filter that records every code it sees and zeroes those it refuses. A zeroed
 * key is expected to insert nothing. The tests check which input paths reach the filter (typed
 * keys, input-method commits) and which do not (navigation, shortcuts, paste). They also check
 * when textChanged and clicked are raised relative to the calls that cause them.
 */
#include "common/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The numeric-entry filter as the windows use it: digits, backspace, enter, delete, and "." when asked.
struct DigitFilter {
    // Accepts '.' only when set; each case replaces the whole filter.
    bool withPoint = false;
    std::vector<int> seen;     // every code the filter was shown
    std::vector<int> refused;  // codes it dropped
    void operator()(char& key)
    {
        // Cast through unsigned char so Latin-1 codes above 127 are recorded as 0x80–0xFF rather
        // than negative.
        const int code = static_cast<unsigned char>(key);
        seen.push_back(code);
        // 8 is backspace, 13 carriage return, 127 delete.
        const bool ok = code == 8 || code == 13 || code == 127 || (code >= '0' && code <= '9')
            || (withPoint && code == '.');
        if (!ok) {
            refused.push_back(code);
            // Zeroing the key is how the filter drops a character.
            key = 0;
        }
    }
};

class KeyFilterEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures this, so assigning a new DigitFilter to filter later takes effect
        // without reinstalling it.
        edit.setKeyFilter([this](char& key) { filter(key); });
        edit.show();
        edit.setFocus();
    }
    void typeText(const QString& text)
    {
        // QTest::keyClicks only knows Latin-1, so characters go in as the window system sends them.
        for (const QChar c : text) {
            // Key code 0 with the character as text, so the edit sees only the text, as for
            // characters no Qt key names.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&edit, &press);
        }
    }
    DigitFilter filter;
    KeyFilterEdit edit;
};

TEST_F(KeyFilterEditTest, TypedCharactersPassTheFilterFirst)
{
    struct Case {
        const char* typed;
        bool withPoint;
        const char* text;
        std::vector<int> refused;
    };
    const Case cases[] = {
        {"123", false, "123", {}},
        {"1a2", false, "12", {'a'}},
        {"1.5", false, "15", {'.'}},
        {"1.5", true, "1.5", {}},
        {"1.2.3", true, "1.2.3", {}},  // one character at a time: the place of "." is not judged
        {" -+", true, "", {' ', '-', '+'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit.clear();
        // Clears the recorded codes between cases; the edit's lambda still reaches this member.
        filter = DigitFilter{c.withPoint, {}, {}};
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(filter.refused, c.refused);
    }
}

TEST_F(KeyFilterEditTest, EditingKeysReachTheFilterWithTheirCodes)
{
    edit.setText(QStringLiteral("1234"));
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("134"));
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("14"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Enter);
    // Return and Enter both arrive as 13, backspace as 8, delete as 127.
    EXPECT_EQ(filter.seen, (std::vector<int>{8, 127, 13, 13}));
    EXPECT_TRUE(filter.refused.empty());
}

TEST_F(KeyFilterEditTest, NavigationAndShortcutsAreNotCharacters)
{
    edit.setText(QStringLiteral("123"));
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_End, Qt::Key_Right, Qt::Key_Shift,
                              Qt::Key_Control, Qt::Key_F2})
        QTest::keyClick(&edit, key);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("123"));
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    // None of the navigation keys, modifiers, F2 or the Ctrl shortcuts reached the filter.
    EXPECT_TRUE(filter.seen.empty());

    // Pasted text passes no filter; only the change handler judges it.
    QApplication::clipboard()->setText(QStringLiteral("4x"));
    edit.clear();
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("4x"));
    EXPECT_TRUE(filter.seen.empty());
}

TEST_F(KeyFilterEditTest, CharactersBeyondLatin1AreRefusedByADigitFilter)
{
    // "中" and the full-width "２" have no Latin-1 code and are expected to reach the filter as some
    // non-digit code and be refused, leaving "13".
    typeText(QStringLiteral("1中２3"));
    EXPECT_EQ(edit.text(), QStringLiteral("13"));
    ASSERT_EQ(filter.refused.size(), 2u);
    for (const int code : filter.refused)
        EXPECT_TRUE(code < '0' || code > '9') << code;

    // A Latin-1 letter arrives as its 8-bit code.
    filter.seen.clear();
    typeText(QStringLiteral("é"));
    EXPECT_EQ(filter.seen, std::vector<int>{0xE9});
}

TEST_F(KeyFilterEditTest, InputMethodTextIsTypedText)
{
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("4五6"));
    QApplication::sendEvent(&edit, &commit);
    EXPECT_EQ(edit.text(), QStringLiteral("46"));
    // The committed string goes through the filter one character at a time, like typed text.
    EXPECT_EQ(filter.refused.size(), 1u);
}

TEST_F(KeyFilterEditTest, AFilterMayReplaceTheCharacter)
{
    // The filter may rewrite the character, and the edit inserts the rewritten one.
    edit.setKeyFilter([](char& key) {
        if (key >= 'a' && key <= 'z')
            key = static_cast<char>(key - 'a' + 'A');
    });
    QTest::keyClicks(&edit, QStringLiteral("ab1"));
    EXPECT_EQ(edit.text(), QStringLiteral("AB1"));
}

TEST(KeyFilterEdit, WithoutAFilterEveryKeyIsTaken)
{
    KeyFilterEdit edit;
    QTest::keyClicks(&edit, QStringLiteral("a.1"));
    EXPECT_EQ(edit.text(), QStringLiteral("a.1"));
}

TEST(KeyFilterEdit, ProgramChangesRaiseTextChangedAtOnceAndOnlyOnAChange)
{
    KeyFilterEdit edit;
    QStringList seen;
    // The handler turns an empty text into "0" from inside the signal, testing a setText nested in
    // textChanged.
    QObject::connect(&edit, &QLineEdit::textChanged, [&](const QString& text) {
        seen << text;
        if (text.isEmpty())
            edit.setText(QStringLiteral("0"));  // the change handlers' own nested assignment
    });

    edit.setText(QStringLiteral("12"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("12")});  // before setText returned
    edit.setText(QStringLiteral("12"));
    EXPECT_EQ(seen.size(), 1);

    // Through the base class, too: QLineEdit keeps quiet on an equal text.
    static_cast<QLineEdit&>(edit).setText(QStringLiteral("12"));
    EXPECT_EQ(seen.size(), 1);

    seen.clear();
    edit.setText(QString());
    // The nested setText raises its own textChanged before the outer call returns, and its text is
    // what stays.
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("0")}));
    EXPECT_EQ(edit.text(), QStringLiteral("0"));

    seen.clear();
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_5);
    // A keystroke raises textChanged once, with the text after the insert.
    EXPECT_EQ(seen, QStringList{QStringLiteral("05")});
}

const QStringList kModes{QStringLiteral("正常测量"), QStringLiteral("高速测量"), QStringLiteral("高精度")};

// The tests take findChildren's order as the item order.
QList<bool> CheckedStates(const RadioGroup& group)
{
    QList<bool> states;
    for (const QRadioButton* button : group.findChildren<QRadioButton*>())
        states << button->isChecked();
    return states;
}

TEST(RadioGroup, StartsWithNoItemAndKeepsItsItems)
{
    // The second argument is the column count. No item starts selected, and itemText past the end
    // gives an empty string.
    RadioGroup group(kModes, 3);
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_EQ(group.count(), 3);
    EXPECT_EQ(group.itemText(2), QStringLiteral("高精度"));
    EXPECT_EQ(group.itemText(3), QString());
    EXPECT_EQ(CheckedStates(group), (QList<bool>{false, false, false}));
}

TEST(RadioGroup, SetItemIndexClampsAndRaisesClickedOnlyOnAChange)
{
    RadioGroup group(kModes, 3);
    std::vector<int> seen;  // itemIndex as the handler sees it
    QObject::connect(&group, &RadioGroup::clicked, [&] { seen.push_back(group.itemIndex()); });

    struct Step {
        int set;
        int index;
        bool raised;
    };
    // Indices above the last clamp to count − 1, those below zero to −1 (none). clicked fires only
    // when the index changes, and the handler already sees the new index.
    const Step steps[] = {
        {1, 1, true}, {1, 1, false}, {5, 2, true}, {2, 2, false}, {-7, -1, true}, {-1, -1, false}, {0, 0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.set);
        seen.clear();
        group.setItemIndex(s.set);
        EXPECT_EQ(group.itemIndex(), s.index);
        EXPECT_EQ(seen, s.raised ? std::vector<int>{s.index} : std::vector<int>{});
        QList<bool> expected{false, false, false};
        if (s.index >= 0)
            expected[s.index] = true;
        EXPECT_EQ(CheckedStates(group), expected);
    }
}

TEST(RadioGroup, UserClicksRaiseClickedExceptOnTheSelectedItem)
{
    RadioGroup group(kModes, 3);
    group.show();
    std::vector<int> seen;
    QObject::connect(&group, &RadioGroup::clicked, [&] { seen.push_back(group.itemIndex()); });
    const auto buttons = group.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);

    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // Clicking the already selected button raises nothing.
    EXPECT_EQ(seen, (std::vector<int>{2, 0}));
    EXPECT_EQ(CheckedStates(group), (QList<bool>{true, false, false}));
}

TEST(RadioGroup, AHandlerMaySetTheIndexAgain)
{
    RadioGroup group(kModes, 3);
    std::vector<int> seen;
    QObject::connect(&group, &RadioGroup::clicked, [&] {
        seen.push_back(group.itemIndex());
        if (group.itemIndex() == 2)
            group.setItemIndex(1);
    });
    group.setItemIndex(2);
    // Setting the index from inside clicked raises clicked again for the new index, nested in the
    // first.
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    EXPECT_EQ(group.itemIndex(), 1);
    EXPECT_EQ(CheckedStates(group), (QList<bool>{false, true, false}));
}

TEST(RadioGroup, ItemsFillColumnsTopToBottom)
{
    // Five items in two columns give three rows, filled down the first column before the second.
    RadioGroup group({"a", "b", "c", "d", "e"}, 2);
    group.resize(200, 100);
    group.show();
    const auto buttons = group.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 5);
    // Three rows: a b c in the first column, d e in the second.
    EXPECT_EQ(buttons[0]->x(), buttons[2]->x());
    EXPECT_LT(buttons[0]->y(), buttons[1]->y());
    EXPECT_EQ(buttons[3]->y(), buttons[0]->y());
    EXPECT_GT(buttons[3]->x(), buttons[0]->x());
}

TEST(RadioGroup, ArrowKeysSelectLikeClicks)
{
    RadioGroup group(kModes, 3);
    group.show();
    // Arrow keys only move between buttons in an active window with focus.
    QApplication::setActiveWindow(&group);
    std::vector<int> seen;
    QObject::connect(&group, &RadioGroup::clicked, [&] { seen.push_back(group.itemIndex()); });
    group.setItemIndex(0);
    const auto buttons = group.findChildren<QRadioButton*>();
    buttons[0]->setFocus();
    QTest::keyClick(buttons[0], Qt::Key_Right);
    EXPECT_EQ(group.itemIndex(), 1);
    // 0 comes from setItemIndex, then 1 from the arrow key, as a click would give.
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}
TEST(ClickableLabel, ALeftClickInsideRaisesClicked)
{
    ClickableLabel label(QStringLiteral("1.234"));
    label.resize(80, 20);
    label.show();
    int clicks = 0;
    QObject::connect(&label, &ClickableLabel::clicked, [&] { ++clicks; });

    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
    // Pressed inside, released outside: no click.
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(clicks, 1);
}

} // namespace
