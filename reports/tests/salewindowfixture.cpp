/*
 * Builds and tears down the window-test fixture. The constructor swaps in settings with a 30-row
 * page, writes houses, charge items and 40 receipts, publishes an operator, registers the receipt
 * and report windows and shows the main window; the destructor undoes these steps in reverse. The
 * static helpers read what tests check from a grid or a pager bar: the sale keys of a table, a
 * field's shown text or other role in a source row, the pager's panel texts and its button states.
 */
#include "salewindowfixture.h"

#include "core/auth/operator.h"
#include "core/globals.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "reports/ui/reportwindows.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridmodel.h"
#include "shell/main/windowregistry.h"
#include "shell/window/pagerbar.h"

#include <QDir>
#include <QToolButton>

SaleWindowTest::SaleWindowTest()
{
    // The settings in force are kept so the destructor can put them back; only the page size
    // changes.
    saved = CurrentSettings();
    SystemSettings s = saved;
    s.pageSize = 30;
    ReplaceSettings(s);
    wang = AddHouse(QStringLiteral("1-0101"), QStringLiteral("王建国"), QStringLiteral("13800138000"));
    li = AddHouse(QStringLiteral("1-0102"), QStringLiteral("李秀英"), QStringLiteral("13900139000"));
    zhang = AddHouse(QStringLiteral("2-0301"), QStringLiteral("张伟"), QStringLiteral("13700137000"));
    fee = AddChargeItem(QStringLiteral("WY01"), QStringLiteral("物业费"));
    water = AddChargeItem(QStringLiteral("SF02"), QStringLiteral("水费"));
    for (int i = 0; i < 35; ++i) {
        Receipt r;
        // A zero-padded four-digit counter: i = 0 gives "SK20210001" and i = 34 gives
        // "SK20210035".
        r.billCode = QStringLiteral("SK2021%1").arg(i + 1, 4, 10, QChar(u'0'));
        // One receipt every 30 days from 2021-01-05, the last one 1020 days later.
        r.date = QDate(2021, 1, 5).addDays(30 * i);
        r.houseId = zhang;
        // i = 4, 9, ..., 34 makes seven void receipts.
        r.state = i % 5 == 4 ? 2 : 0;
        r.printQty = 1;
        r.linkman = QStringLiteral("张伟");
        r.lines = {{fee, 300.0 + i}};
        history << AddReceipt(r);
    }
    const QDate now = QDate::currentDate();
    const QString names[] = {QStringLiteral("王建国"), QStringLiteral("李秀英")};
    for (int i = 0; i < 5; ++i) {
        Receipt r;
        // Today's date inside the code keeps these numbers apart from the 2021 ones and ordered by
        // i.
        r.billCode = QStringLiteral("SK%1%2").arg(now.toString(QStringLiteral("yyyyMMdd"))).arg(i + 1, 4, 10, QChar(u'0'));
        r.date = now;
        r.houseId = i % 2 ? li : wang;
        r.linkman = names[i % 2];
        r.state = i == 2 ? 2 : 0;
        r.printQty = i == 1 ? 1 : 0;
        r.remark = QStringLiteral("今日收费%1").arg(i + 1);
        // Receipt i holds a fee of 120 × (i + 1) plus a 35.5 water line; the fifth gets a second
        // 12.0 water line, totalling 600 + 35.5 + 12 = 647.5.
        r.lines = {{fee, 120.0 * (i + 1)}, {water, 35.5}};
        if (i == 4)
            r.lines.append({water, 12.0});
        today << AddReceipt(r);
    }
    PublishTestOperator(1, QStringLiteral("王会计"), true);
    ResetWindowRegistry();
    RegisterReceiptWindows();
    RegisterReportWindows();
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    main.resize(1200, 800);
    main.show();
}

SaleWindowTest::~SaleWindowTest()
{
    // Closes the window before the registry reset, then clears the operator and the login flag and
    // restores the settings, reversing the constructor.
    main.close();
    ResetWindowRegistry();
    PublishOperator({});
    gLoggedIn = false;
    ReplaceSettings(saved);
}

QList<qint64> SaleWindowTest::SaleIds(const MemTable &rows)
{
    QList<qint64> ids;
    // An inactive table gives an empty list without reading any rows.
    for (int r = 0; rows.isActive() && r < rows.rowCount(); ++r)
        ids << rows.value(r, u"saleid").toLongLong();
    return ids;
}

QVariant SaleWindowTest::Role(DataGrid *grid, int sourceRow, const QString &field, int role)
{
    const int column = grid->columnOfField(field);
    // A field the grid has no column for yields an invalid QVariant, which Shown turns into an
    // empty string.
    if (column < 0)
        return {};
    GridModel *model = grid->gridModel();
    // The row counts in the grid's underlying table and is mapped through the model to its shown
    // position.
    return model->data(model->indexOfSourceRow(sourceRow, column), role);
}

QString SaleWindowTest::Shown(DataGrid *grid, int sourceRow, const QString &field)
{
    return Role(grid, sourceRow, field, Qt::DisplayRole).toString();
}

QStringList SaleWindowTest::Panels(PagerBar *bar)
{
    return {bar->panelText(0), bar->panelText(1), bar->panelText(2)};
}

QString SaleWindowTest::Buttons(PagerBar *bar)
{
    QString s;
    // Built in the order First, Prior, Next, Last, All, so the string always has five characters.
    for (PageAction a : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
        s += bar->button(a)->isEnabled() ? u'1' : u'0';
    return s;
}

void SaleWindowTest::SaveScreenshot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    // mkpath also succeeds when the folder already exists; the image format follows the name's
    // suffix, and a failed save fails the test.
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + u'/' + name));
}
