#pragma once
// The requests to open a new receipt pre-filled: set by the window that asks
// (the reminder list's 转入开单, a receipt's copy) and consumed, then reset to
// 0, by the receipt entry when it opens. UI thread only; 0 = none.

extern int gCopySaleIdMaster;              // copy the master of this receipt
extern int gCopySaleIdDetail;              // copy the lines of this receipt
extern int gChargeRemindHouseId;           // the house of a due charge item
extern int gChargeRemindHouseChargeItemId; // that house charge item
extern int gContractRemindHouseIdMaster;   // a house whose contract ends
extern int gContractRemindHouseIdDetail;   // with all its charge items
extern int gOwnerRemindHouseIdMaster;      // a house that has not paid
extern int gOwnerRemindHouseIdDetail;      // with all its charge items

// 转入开单 of a reminder list (kinds of charging/reminderrules.h): stores the
// request: for the charge kind the house and that house charge item, for the
// contract and owner kinds the house with all its charge items. False (and
// nothing stored) for the other kinds or a row without a house.
bool StoreReminderPrefill(int kind, int houseId, int houseChargeItemId);
