/*
 * Checks SizeFormToMainWindow, which sizes a form to three quarters of the main client area in
 * gMainClientWidth and gMainClientHeight, and EnforceMinFormSize, which raises each side on its
 * own to at least 835 by 500.
 */
#include "shell/main/windowsizing.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowSizing, ThreeQuartersOfTheClientAreaDividingFirst)
{
    const int oldW = gMainClientWidth, oldH = gMainClientHeight;
    // Dividing by 4 before multiplying gives 1001/4 = 250, times 3 = 750, and 603/4 = 150, times 3
    // = 450; multiplying first would give 452 for the height.
    gMainClientWidth = 1001;
    gMainClientHeight = 603;
    QWidget w;
    SizeFormToMainWindow(&w);
    EXPECT_EQ(w.width(), 750);
    EXPECT_EQ(w.height(), 450);
    gMainClientWidth = oldW;
    gMainClientHeight = oldH;
}

TEST(WindowSizing, MinimumFormSize)
{
    struct Case {
        QSize in, out;
    } cases[] = {
        {{600, 300}, {835, 500}}, {{900, 300}, {900, 500}}, {{600, 700}, {835, 700}}, {{835, 500}, {835, 500}},
    };
    for (const Case &c : cases) {
        QWidget w;
        w.resize(c.in);
        EnforceMinFormSize(&w);
        EXPECT_EQ(w.size(), c.out);
    }
}

} // namespace
