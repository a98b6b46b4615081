#pragma once
#include "core/db/pagedselect.h"

#include <QString>

// The join views the lists select from: FROM clause and select list.
// Columns named by_* exist only in these views and are never stored.
extern const QString gChargeItemViewFrom; // ends with a blank
extern const QString gChargeItemViewFields;
extern const QString gHouseViewFrom;
extern const QString gHouseViewFields;
extern const QString gSaleDetailViewFrom; // also the shape of a house's charge items
extern const QString gSaleDetailViewFields;
// A house's charge items with their charge item (select gSaleDetailViewFields
// from it, the condition "a.houseid=?", ordered by "b.tablecode asc").
extern const QString gHouseChargeItemViewFrom;
extern const QString gSaleViewFrom;
extern const QString gSaleViewFields;

// The charge-item view as a paged select over aa_chargeitem a (the lists of
// charge items): the category b, the formula c and the step plan d joined
// on their keys, ordered by chargeitemid.
PagedSelect ChargeItemViewSelect();
