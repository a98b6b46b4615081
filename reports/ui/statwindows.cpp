/*
 * Maps three command names to factories that build the matching statistics form as a child of the
 * given parent widget, so each form is built only when its factory is called.
 */
#include "reports/ui/statwindows.h"

#include "reports/ui/frm_ss_saledetail1.h"
#include "reports/ui/frm_ss_saledetail2.h"
#include "reports/ui/frm_ss_saletotal1.h"
#include "shell/main/windowregistry.h"

void RegisterStatWindows()
{
    RegisterChildWindow(QStringLiteral("B_Y_BillMxTj"),
                        [](QWidget *parent) -> QWidget * { return new TFrm_SS_SaleDetail1(parent); });
    RegisterChildWindow(QStringLiteral("B_Y_BillHzTj"),
                        [](QWidget *parent) -> QWidget * { return new TFrm_SS_SaleTotal1(parent); });
    RegisterChildWindow(QStringLiteral("B_Y_Yzqfmxtj"),
                        [](QWidget *parent) -> QWidget * { return new TFrm_SS_SaleDetail2(parent); });
}
