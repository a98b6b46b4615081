#include "receipts/receiptprefill.h"

#include "charging/reminderrules.h"

int gCopySaleIdMaster = 0;
int gCopySaleIdDetail = 0;
int gChargeRemindHouseId = 0;
int gChargeRemindHouseChargeItemId = 0;
int gContractRemindHouseIdMaster = 0;
int gContractRemindHouseIdDetail = 0;
int gOwnerRemindHouseIdMaster = 0;
int gOwnerRemindHouseIdDetail = 0;

bool StoreReminderPrefill(int kind, int houseId, int houseChargeItemId)
{
    if (houseId <= 0)
        return false;
    switch (kind) {
    case kReminderChargeDue:
        if (houseChargeItemId <= 0)
            return false;
        gChargeRemindHouseId = houseId;
        gChargeRemindHouseChargeItemId = houseChargeItemId;
        return true;
    case kReminderContract:
        gContractRemindHouseIdMaster = houseId;
        gContractRemindHouseIdDetail = houseId;
        return true;
    case kReminderOwner:
        gOwnerRemindHouseIdMaster = houseId;
        gOwnerRemindHouseIdDetail = houseId;
        return true;
    default:
        return false;
    }
}
