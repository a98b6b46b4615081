#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Decimals of amounts before the settings are loaded (and while no point_amt
// row exists); the amount format of the charging rules starts here too.
inline constexpr int kPointAmtAtStart = 0;

// The process-wide settings: the system options of xt_accountset, the
// company information, the SMS settings and the defaults of a new receipt.
// Written by the main window's start-up load on a worker thread and read by
// every thread, so they live behind a mutex: readers take a copy with
// CurrentSettings(), the writer replaces the whole struct.
struct SystemSettings {
    // xt_accountset rows with typeflag 0 (key in the comment)
    int pageSize = 30;              // pagesize: rows per page of paged lists
    QString softName;               // softname: main window caption when not blank
    bool allowNegativeAmt = false;  // amtminus
    QString amtUnit;                // amtunit: currency sign above the highest digit
    bool printFixed = false;        // printfixed: several receipts as one report
    bool editBillCode = false;      // editbillcode
    bool editBillDate = false;      // editbilldate
    bool smsEnabled = false;        // smstate
    int chargeRemindDays = 0;       // sfahead
    int contractRemindDays = 0;     // htahead
    int birthdayRemindDays = 0;     // srahead
    bool printZero = false;         // printzero
    bool requireDepartment = false; // limit_department
    bool requirePayKind = false;    // limit_chargetype
    bool requireSection = false;    // limit_section
    int autoAddEndDays = 0;         // autoadd_enddays
    int autoAddStartDays = 0;       // autoadd_startdays
    int pointQty = 0;               // point_qty: decimals of quantities
    int pointPrice = 0;             // point_price
    int pointAmt = kPointAmtAtStart; // point_amt: decimals of amounts and their rounding (AmountFormatOf)
    int commaQty = 0;               // comma_qty: 1 = thousands separators
    int commaPrice = 0;             // comma_price
    int commaAmt = 0;               // comma_amt

    // xt_userinfo, newest row
    QString companyName, companyPhone, companyFax, companyAddress, companyZip;

    // config.ini [Other] SM_WebType and SM_GatewayUrl, and sm_smsconfig, newest row
    int smsWebType = 0;
    QString smsGatewayUrl; // scheme and host of the SMS gateway (http or https)
    int smsSendType = 0;
    int smsDefaultTemplet = 0;
    QString smsAccount;
    QString smsPassword;
    // Why the stored password cannot be unsealed ("密钥文件 secret.key 无效（…）",
    // UnsealSecret); smsPassword is then empty. Empty when it can, or none is stored.
    QString smsPasswordUnreadable;
    QStringList smsTemplets = QStringList(6, QString()); // templet1 … templet6

    // receipt defaults (LoadReceiptDefaults)
    QString defaultPayKind, defaultSection, defaultSupervisor, defaultAccountant, defaultCashier;
};

SystemSettings CurrentSettings();
void ReplaceSettings(const SystemSettings &settings);
// Changes some values under the lock, leaving the others as they are.
void UpdateSettings(const std::function<void(SystemSettings &)> &change);

// Applies xt_accountset rows (cfgkey, cfgvalues), visited in the given order
// (the load orders them by accountsetid descending, so the lowest id wins).
// Keys compare exactly and case-sensitively; unknown keys are skipped; a key
// without a row keeps its value. Returns an empty text, or, when a value of
// pagesize or of a flag key is not an integer, the failure: the rows before
// it stay applied and the rest is not visited.
QString ApplyAccountSetRows(SystemSettings &settings, const QList<QPair<QString, QString>> &rows);
