#include "reports/ui/reportwindows.h"

#include "reports/ui/frm_clt_historysalequery1.h"
#include "reports/ui/frm_ss_salequery1.h"
#include "reports/ui/statwindows.h"
#include "shell/main/windowregistry.h"

void RegisterReportWindows()
{
    RegisterChildWindow(QStringLiteral("B_Y_BillCx"), [](QWidget *parent) { return new TFrm_SS_SaleQuery1(parent); });
    Extensions().showHouseHistory = [](QWidget *owner, const QString &condition, const QList<QVariant> &params,
                                       const QString &caption) {
        ShowHouseHistory(owner, SqlCondition(condition, params), caption);
    };
    RegisterStatWindows();
}
