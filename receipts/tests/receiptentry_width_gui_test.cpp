// The receipt entry's line grid spans the whole width of its window: its
// columns end at the grid's right edge, at any window width, and leave no
// blank strip beside the last header.
#include "receiptentry_fixture.h"

#include <QHeaderView>

TEST_F(ReceiptEntry, TheLineGridsColumnsFillItsWidth)
{
    main.resize(1366, 740);
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_AA_ModalAdd1 *w = addWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->Frame, nullptr);
    ASSERT_TRUE(idle(w->Frame));
    auto *grid = child<DataGrid>(w->Frame, "cxGrid2");
    ASSERT_TRUE(grid);
    for (const int width : {1366, 1900}) {
        main.resize(width, 740);
        EXPECT_TRUE(boxes.waitUntil([&] { return grid->header()->length() == grid->viewport()->width(); }, 3000))
            << "window " << width << ": columns end at " << grid->header()->length() << " of "
            << grid->viewport()->width();
    }
}
