// What the house list (业主目录) shows of a house after its receipts were
// saved and voided: the deposit balance and the charge items' end dates the
// recompute wrote, with the windows registered as the program registers them.
#include "receiptentry_fixture.h"

#include "receipts/receiptstate.h"
#include "registry/ui/frm_aa_houselist.h"
#include "registry/ui/registrywindows.h"
#include "shell/grid/gridmodel.h"

#include "ui_TFrm_AA_HouseList.h"

namespace {

// The text a grid shows in the cell of `field` for the row of `key`.
QString CellText(DataGrid *grid, const MemTable &rows, const char *keyField, qint64 key, const char *field)
{
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.value(row, QString::fromLatin1(keyField)).toLongLong() != key)
            continue;
        const QList<GridColumn> &columns = grid->columns();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].field == QLatin1String(field))
                return grid->gridModel()->indexOfSourceRow(row, c).data(Qt::DisplayRole).toString();
    }
    return QStringLiteral("(none)");
}

} // namespace

TEST_F(ReceiptEntry, TheHouseListShowsTheDepositAndEndDatesAfterSavesAndVoids)
{
    RegisterRegistryWindows();
    OperatorInfo o;
    o.id = 2;
    o.name = QStringLiteral("收款员");
    o.rights = QStringLiteral("0100802-0101002-0101003");
    PublishOperator(o);
    item(4, QStringLiteral("装修押金"), ChargeKind::Deposit, 1, 500);
    saveReceipt(7, QStringLiteral("2023-04-05"),
                {{1, QStringLiteral("2023-04-01"), QStringLiteral("2023-06-30"), 0, 0, 3, 57.9},
                 {4, {}, {}, 0, 0, 1, 500}});
    const qint64 second = saveReceipt(7, QStringLiteral("2023-07-03"),
                                      {{1, QStringLiteral("2023-07-01"), QStringLiteral("2023-09-30"), 0, 0, 3, 57.9},
                                       {4, {}, {}, 0, 0, 1, 300}});
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, second, op), QString());

    main.resize(1400, 760); // wide enough for 押金余额 and 最新交费
    main.RunCommand(QStringLiteral("B_B_HouseList"));
    auto *list = qobject_cast<TFrm_AA_HouseList *>(main.mdiArea()->currentSubWindow()->widget());
    ASSERT_NE(list, nullptr);
    const auto settled = [list] { return !list->isBusy() && !list->list().isLoading() && list->FDM_Master1.isActive(); };
    ASSERT_TRUE(WaitFor(settled));
    DataGrid *houses = list->form()->cxGrid1;
    DataGrid *items = list->form()->cxGrid2;
    const auto showHouse = [&](qint64 houseId) {
        for (int row = 0; row < list->FDM_Master1.rowCount(); ++row)
            if (list->FDM_Master1.value(row, u"houseid").toLongLong() == houseId)
                houses->setCurrentSourceRow(row);
        return WaitFor([&] { return settled() && list->CurHouseId == houseId && list->FDM_Detail1.rowCount() > 0; });
    };
    ASSERT_TRUE(showHouse(7));
    // the voided receipt counts for nothing: its deposit and its period are gone
    EXPECT_EQ(CellText(houses, list->FDM_Master1, "houseid", 7, "yjamt"), QStringLiteral("500.00"));
    EXPECT_EQ(CellText(houses, list->FDM_Master1, "houseid", 7, "newchargedate"), QStringLiteral("2023-04-05"));
    EXPECT_EQ(CellText(items, list->FDM_Detail1, "chargeitemid", 1, "enddate"), QStringLiteral("2023-06-30"));
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(main.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/house-list-after-void.png")));

    // un-voided, and the list refreshed (F5): both receipts count again
    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Unvoid, second, op), QString());
    list->list().reloadKeepingPlace();
    ASSERT_TRUE(WaitFor(settled));
    list->StartLoadChargeItems();
    ASSERT_TRUE(WaitFor([&] {
        return settled() && CellText(items, list->FDM_Detail1, "chargeitemid", 1, "enddate") == QStringLiteral("2023-09-30");
    }));
    EXPECT_EQ(CellText(houses, list->FDM_Master1, "houseid", 7, "yjamt"), QStringLiteral("800.00"));
    EXPECT_EQ(CellText(houses, list->FDM_Master1, "houseid", 7, "newchargedate"), QStringLiteral("2023-07-03"));
}
