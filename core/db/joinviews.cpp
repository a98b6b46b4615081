/*
 * Fixed FROM clauses and select lists for the list views. In each, the main table is aliased a and
 * the others are attached by left joins, so a row of a stays listed when a referenced row is
 * missing, with nulls in its by_* columns. ChargeItemViewSelect describes the charge-item view
 * again as a PagedSelect.
 */
#include "core/db/joinviews.h"

// The same three joins, with the same conditions, appear as alias-keyed entries in
// ChargeItemViewSelect.
const QString gChargeItemViewFrom = QStringLiteral(
    "(((aa_chargeitem a left join aa_chargeitemtype b on a.chargeitemtypeid=b.chargeitemtypeid) "
    "left join aa_calcformula c on a.calcformulaid=c.calcformulaid) "
    "left join aa_step d on a.stepid=d.stepid) ");
const QString gChargeItemViewFields =
    QStringLiteral("a.*,b.levelcode,b.name as by_chargeitemtype,c.name as by_calcformula,d.name as by_step");

const QString gHouseViewFrom = QStringLiteral("(aa_house a left join aa_housetype b on a.housetypeid=b.housetypeid)");
const QString gHouseViewFields =
    QStringLiteral("a.*,format(a.birthday,'mm-dd') as by_birthday,b.levelcode,b.name as by_housetype");

// The formula c is reached through the charge item b, not through the sale line, so c's name is
// null whenever b is missing.
const QString gSaleDetailViewFrom = QStringLiteral(
    "((ss_saledetail a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) "
    "left join aa_calcformula c on b.calcformulaid=c.calcformulaid)");
const QString gSaleDetailViewFields = QStringLiteral(
    "a.*,b.tablecode as by_chargeitemno,b.name as by_chargeitemname,b.chargeflag as by_chargeflag,"
    "b.cycleflag as by_cycleflag,"
    "b.gtflag as by_gtflag,b.gtrate as by_gtrate,b.dfrate as by_dfrate,b.stepid as by_stepid,"
    "c.name as by_calcformula");

const QString gHouseChargeItemViewFrom = QStringLiteral(
    "((aa_housechargeitem a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) "
    "left join aa_calcformula c on b.calcformulaid=c.calcformulaid)");

const QString gSaleViewFrom = QStringLiteral("(ss_sale a left join aa_house b on a.houseid=b.houseid)");
const QString gSaleViewFields = QStringLiteral(
    "a.*,b.tablecode as by_houseno,b.name as by_housename,b.marea as by_marea,b.units as by_units,"
    "b.floors as by_floors,b.housestatus_name as by_housestatus,b.yjamt as by_yjamt");

PagedSelect ChargeItemViewSelect()
{
    // It takes gChargeItemViewFields as its select list, so the paged list has the same columns as
    // a select from gChargeItemViewFrom.
    return PagedSelect{
        QStringLiteral("aa_chargeitem a"),
        QStringLiteral("a.chargeitemid"),
        {{QStringLiteral("b"), QStringLiteral("left join aa_chargeitemtype b on a.chargeitemtypeid=b.chargeitemtypeid")},
         {QStringLiteral("c"), QStringLiteral("left join aa_calcformula c on a.calcformulaid=c.calcformulaid")},
         {QStringLiteral("d"), QStringLiteral("left join aa_step d on a.stepid=d.stepid")}},
        gChargeItemViewFields,
        QStringLiteral("a.chargeitemid asc")};
}
