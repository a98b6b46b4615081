#pragma once
#include <QString>

// The start-up load's reads of the database (worker thread; each read on a
// connection of its own).

// Reads the system options (xt_accountset rows with typeflag 0, newest row
// first so that the oldest of a repeated key wins), the newest company row
// of xt_userinfo, config.ini [Other] SM_WebType and SM_GatewayUrl and the
// newest row of sm_smsconfig, and publishes them; a gateway password stored
// in clear is sealed and written back. Returns false when the load stopped
// early: an option of pagesize or of a flag key that is not an integer (the
// options before it stay published, nothing after it is read), or a company
// or SMS table that could not be read.
bool LoadSystemSettings();

// Reads the defaults of a new receipt: the default pay kind and section,
// the one supervisor, accountant and cashier (when exactly one active staff
// member has the flag; the cashier is `operatorName` otherwise: the
// operator, taken by the caller on the user-interface thread). Runs on any
// thread. A failure ends it quietly; what was read before stays.
void LoadReceiptDefaults(const QString &operatorName);
