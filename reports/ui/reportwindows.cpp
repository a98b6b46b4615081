#include "reports/ui/reportwindows.h"

#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "reports/ui/frm_clt_historysalequery1.h"
#include "reports/ui/frm_ss_salequery1.h"
#include "shell/main/windowregistry.h"

void RegisterReportWindows()
{
    RegisterChildWindow(QStringLiteral("B_Y_BillCx"), [](QWidget *parent) { return new TFrm_SS_SaleQuery1(parent); });
    TFrm_SS_SaleInfo1::HistoryWindow() = [](QWidget *owner, const HouseHistoryRequest &r) {
        ShowHouseHistory(owner, SqlCondition(r.condition, r.params), r.caption);
    };
}
