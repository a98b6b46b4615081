#pragma once
#include "salefixture.h"

#include "core/db/memtable.h"
#include "core/settings/systemsettings.h"
#include "shell/main/frm_main.h"
#include "testsupport/guisupport.h"

#include <QString>

class DataGrid;
class ListController;
class PagerBar;

// The program's main window with the receipt windows registered as the
// program registers them, and Chinese receipts: five of today (the third
// void, the second printed once) over two houses, and 35 earlier ones of the
// house 2-0301 (张伟) from 2021 on, every fifth void.
class SaleWindowTest : public SaleTest {
protected:
    SaleWindowTest();
    ~SaleWindowTest() override;

    // Waits until the list and its lines are loaded.
    template <class W> bool Settle(W *w)
    {
        return boxes.waitUntil([w] { return !w->isBusy() && !w->list().isLoading(); });
    }
    static QList<qint64> SaleIds(const MemTable &rows);
    // The text the grid shows in a row for a field.
    static QString Shown(DataGrid *grid, int sourceRow, const QString &field);
    static QVariant Role(DataGrid *grid, int sourceRow, const QString &field, int role);
    static QStringList Panels(PagerBar *bar);
    // Enabled states of 首页 上一页 下一页 尾页 全部 as "10110".
    static QString Buttons(PagerBar *bar);
    void SaveScreenshot(QWidget *w, const QString &name);

    qint64 wang = 0, li = 0, zhang = 0; // houses
    qint64 fee = 0, water = 0;          // charge items
    QList<qint64> today;                // the five of today, oldest first
    QList<qint64> history;              // the 35 of 张伟, oldest first
    SystemSettings saved;
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    TFrm_Main main;
};
