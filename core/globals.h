#pragma once
// Process-wide constants that exist before any window: version numbers, cell
// colours, wait texts and the connection definition names.
//
// Values marked "UI thread" are written only on the UI thread.

#include <QString>
#include <QStringList>
#include <QtGlobal>

// --- version -----------------------------------------------------------------
inline constexpr int gVersionSNumber = 1;
inline constexpr int gDbSchemaVersion = 22;         // the database version start-up upgrades to
inline constexpr int gBuildNumber = 2023081801;
inline constexpr double gVersion = 22.1;

// "22.1": FormatOneDecimal(gVersion). Part of the database file names, the
// connection definition names, the window title and the update addresses.
QString VersionText();

// --- kept elsewhere, by subject -----------------------------------------------
// The page size and the other system options: SystemSettings
// (core/settings/systemsettings.h). The operator (gOperatorName, gLoggedIn,
// …): core/auth/operator.h; the login window's gLoginOwnerless:
// core/auth/login.h. The SMS sender's state: core/settings/runtimestate.h.
// The requests to open a receipt pre-filled: receipts/receiptprefill.h. The
// name tables of charge-item codes: charging/chargeitemnames.h. The join
// views of the lists: core/db/joinviews.h.

// Bold font colours of filled amount cells, as 0xAARRGGBB (QColor::fromRgb).
using ColorRgb = quint32;
inline constexpr ColorRgb gQtyColor = 0xFF0000FF;       // blue
inline constexpr ColorRgb gPriceColor = 0xFFFF0000;     // red
inline constexpr ColorRgb gAmtColor = 0xFFFF8C1A;       // orange 255,140,26
inline constexpr ColorRgb gCostPriceColor = 0xFFFF359A; // pink 255,53,154

// --- texts ---------------------------------------------------------------------
extern const QString gProductName;
extern const QString gWaitTextLoading;     // "正在加载数据，请稍候......"
extern const QString gWaitTextSaving;      // "正在保存数据，请稍候......"
extern const QString gWaitTextDeleting;    // "正在删除数据，请稍候......"
extern const QString gWaitTextGridConfig;  // "正在配置表格，请稍候......"
extern const QString gWaitTextBackup;      // "正在备份数据，请稍候......"
extern const QString gEmptyGridText;       // "提示：当前没有可显示的数据！"
extern const QString gCopyrightShort;
extern const QString gCopyrightLine;
extern const QString gOfficialUrl;

// The application title, also the name of the single-instance lock:
// gProductName followed directly by the version text.
QString AppTitle();

// --- connection definition names -------------------------------------------------
// GUID + "_" + "Pool_Clt_DBName_" / "Pool_Clt_GridCfg_" / "Pool_Clt_UpdateCfg_"
// + version text; one GUID per run, shared by the three. Set by
// InitGlobalDefaults before any worker exists, constant afterwards.
extern QString gDbConnDefName;
extern QString gGridCfgConnDefName;
extern QString gUpdateCfgConnDefName;

// Builds the connection definition names from a new GUID. Called once at
// start-up (again in tests), before any worker exists.
void InitGlobalDefaults();
