/*
 * Tests two console widgets. ImageToolButton shows one icon, picked by index from a shared list,
 * with the caption under it. PanelStatusBar lays out panels of fixed width with the last one
 * taking the rest, keeps one text per panel, calls onDrawPanel for each owner-drawn panel on every
 * paint, and emits clicked on a mouse click. Painting goes through grab(), so regions can be
 * compared pixel by pixel.
 */
#include "ranging/consolewidgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A solid colour per icon lets the test tell which one is shown by sampling a single pixel.
QIcon solidIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

TEST(ImageToolButton, ShowsTheImageOfItsIndexWithTheCaptionUnder)
{
    const QList<QIcon> images = {solidIcon(Qt::red), solidIcon(Qt::green), solidIcon(Qt::blue)};
    // The list is passed by address, so it is declared before the button and outlives it.
    ImageToolButton button(&images);
    button.setText("打开激光");
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(button.iconSize(), QSize(32, 32));
    EXPECT_EQ(button.size(), QSize(75, 54));
    // No index has been set yet, so no icon is shown.
    EXPECT_TRUE(button.icon().isNull());

    struct Case {
        int index;
        bool shown;
    };
    // Indexes 3 and -1 lie outside the three images: imageIndex still returns them, but no icon is
    // shown.
    for (const Case& c : {Case{2, true}, Case{0, true}, Case{3, false}, Case{-1, false}}) {
        button.setImageIndex(c.index);
        EXPECT_EQ(button.imageIndex(), c.index);
        ASSERT_EQ(!button.icon().isNull(), c.shown) << "index " << c.index;
        if (c.shown)
            EXPECT_EQ(button.icon().pixmap(32, 32).toImage().pixelColor(5, 5),
                      images[c.index].pixmap(32, 32).toImage().pixelColor(5, 5));
    }
    button.tag = 1;
    EXPECT_EQ(button.tag, 1);
}

class StatusBarTest : public ::testing::Test {
protected:
    // Four panels of 30, 120, 300 and 50 pixels; only panel 0 is owner-drawn.
    StatusBarTest() : bar({30, 120, 300, 50})
    {
        bar.resize(1000, 25);
        bar.setOwnerDrawn(0, true);
        bar.onDrawPanel = [this](int panel, const QRect& rect) { drawn.append({panel, rect}); };
    }
    PanelStatusBar bar;
    QList<QPair<int, QRect>> drawn;
};

TEST_F(StatusBarTest, PanelsHaveFixedWidthsAndTheLastTakesTheRest)
{
    EXPECT_EQ(bar.height(), 25);
    EXPECT_EQ(bar.panelCount(), 4);
    // The left edges are running sums: 0, 30, 30+120=150 and 150+300=450, and the last panel
    // stretches to 1000. The checks allow borders, so each panel may be up to 5 pixels narrower
    // than its slot.
    const int lefts[] = {0, 30, 150, 450};
    const int rights[] = {30, 150, 450, 1000};
    for (int i = 0; i < 4; ++i) {
        const QRect r = bar.panelRect(i);
        EXPECT_GE(r.left(), lefts[i]) << i;
        EXPECT_LE(r.right(), rights[i] - 1) << i;
        EXPECT_GT(r.width(), rights[i] - lefts[i] - 6) << i;
        EXPECT_GT(r.height(), 15) << i;
        EXPECT_LE(r.bottom(), 24) << i;
    }
    bar.resize(400, 25);  // narrower than the fixed panels: the last keeps its own width
    EXPECT_GT(bar.panelRect(3).width(), 40);
    // Index 4 is past the four panels and gives a null rectangle.
    EXPECT_TRUE(bar.panelRect(4).isNull());
}

TEST_F(StatusBarTest, TextsAreKeptPerPanel)
{
    bar.setPanelText(2, "接收：");
    bar.setPanelText(3, "virerorozu V2.1");
    // A text for a panel that does not exist is dropped and reads back as empty.
    bar.setPanelText(9, "nowhere");
    EXPECT_EQ(bar.panelText(1), "");
    EXPECT_EQ(bar.panelText(2), "接收：");
    EXPECT_EQ(bar.panelText(3), "virerorozu V2.1");
    EXPECT_EQ(bar.panelText(9), "");
}

TEST_F(StatusBarTest, EveryPaintAsksForTheOwnerDrawnPanel)
{
    bar.setPanelText(1, "12:00:00");
    bar.grab();
    bar.grab();
    // Each grab paints once, and only panel 0 is owner-drawn, so two grabs give exactly two
    // callbacks.
    ASSERT_EQ(drawn.size(), 2);
    for (const auto& [panel, rect] : drawn) {
        EXPECT_EQ(panel, 0);
        EXPECT_EQ(rect, bar.panelRect(0));
    }
}

TEST_F(StatusBarTest, PaintsItsTexts)
{
    bar.setPanelText(2, "WWWWWWWW");
    const QImage before = bar.grab().toImage();
    bar.setPanelText(2, "");
    const QImage after = bar.grab().toImage();
    // Only panel 2's region should change; panel 1 shows the same text in both images.
    EXPECT_NE(before.copy(bar.panelRect(2)), after.copy(bar.panelRect(2)));
    EXPECT_EQ(before.copy(bar.panelRect(1)), after.copy(bar.panelRect(1)));
}

TEST_F(StatusBarTest, ClickIsReported)
{
    int clicks = 0;
    QObject::connect(&bar, &PanelStatusBar::clicked, [&] { ++clicks; });
    // x = 200 lies inside panel 2, which spans 150 to 450.
    const QPointF at(200, 12);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    QApplication::sendEvent(&bar, &release);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
