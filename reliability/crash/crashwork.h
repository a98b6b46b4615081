#pragma once
// The crash-consistency round: a driver process does real work through the
// program's own routines in a loop and reports every step the routines
// acknowledged; a runner kills it with SIGKILL at random moments and checks
// the program folder after every kill.
//
// The driver's report, one line per acknowledged step on its standard output
// (written only after the routine answered success):
//   ready
//   save <saleid> <billcode> <total in cents>   a new receipt
//   modify <saleid> <billcode> <total in cents> a modified receipt
//   import <saleid> <billcode> <total in cents> a receipt the import saved
//   void <saleid> | unvoid <saleid> | delete <saleid>
//   sms <smsid> <1 sent and booked | 0 queued>
//   backup <archive>
//   restore-begin <archive> <signature now> <signature of the archive>
//   restore <archive>
//   begin <kind> <key>       before a step on an existing receipt or message
//                            (key 0: a step that makes new ones)
//   fail <kind>              a step the routine refused or failed
//   refused <kind>           work the routine had to refuse, and did
//   breach <text>            a routine did what it must not (the driver saw it)
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SqlConnection;

namespace crash {

// The rows of a query, each "cell|cell|…" with null written "null".
QStringList Rows(SqlConnection &c, const QString &sql);

// The data database of a program folder.
QString DataPath(const QString &folder);

// Prepares a program folder for the rounds: the databases of the creation
// step, five houses and three charge items (periodic, metered, deposit), and
// the house of the only-receipt step.
void PrepareFolder(const QString &folder);

// The house of the only-receipt step, which no other step charges: set up
// with 物业费 (item 1) paid up to kOnlyReceiptPaidUpTo and 水费 (item 2) read
// at kOnlyReceiptReading. Its one receipt is saved, voided, un-voided and
// deleted; whenever it has no valid receipt, it holds that set-up state.
inline constexpr char kOnlyReceiptHouse[] = "1-106";
inline constexpr char kOnlyReceiptPaidUpTo[] = "2023-12-31";
inline constexpr double kOnlyReceiptReading = 100;

// One kind of work of the driver.
struct DriverStep {
    const char *name;
    int weight;
    std::function<void(class DriverContext &)> run;
};

// The driver's loop in `folder` (prepared), talking to the SMS gateway at
// `gatewayUrl`, choosing its steps with `seed`; runs until killed, or for
// `steps` steps when that is above 0. `besideAnother`: only the steps two
// processes may run on one database at once without undoing each other's
// work (new receipts, SMS sends; no restore). Returns the exit code.
int RunDriver(const QString &folder, const QString &gatewayUrl, quint32 seed, int steps, bool besideAnother = false);

// "receipts|sum of keys|sum of totals in cents|queued messages": tells the
// database before a restore from the one in the archive.
QString DataSignature(const QString &databasePath);

// What the runner holds true after the steps it saw acknowledged.
struct Expectations {
    struct Receipt {
        QString code;
        qint64 cents = 0;
        bool voided = false;
    };
    QMap<qint64, Receipt> receipts;
    QSet<qint64> deleted;
    QMap<qint64, bool> sms; // queued message -> sent and booked
};

// What the runner knows between kills: the expectations, those of every
// archive the driver made, the step under way and a restore under way.
struct Ledger {
    Expectations now;
    QMap<QString, Expectations> archives;
    QPair<QString, qint64> inFlight;  // "begin <kind> <key>" not yet acknowledged
    QString restoring;                // the archive between restore-begin and restore
    QStringList restoreSignatures;    // (old, new) of that restore
    int acknowledged = 0;
    QMap<QString, int> perKind;
    QStringList driverBreaches; // what the driver reported with "breach"

    // Applies one report line; false when the line is not understood.
    bool apply(const QString &line);
    // Applies every complete line of a finished driver's output; returns the
    // lines not understood.
    QStringList applyOutput(const QByteArray &output);
    // After a kill: a restore under way must have left the old or the new
    // data (breaches otherwise), and is settled to the one it left; the step
    // under way is taken as the database holds it; archives the driver never
    // reported are removed. Returns the breaches.
    QStringList settleAfterKill(const QString &folder);
};

// Every invariant that must hold in the folder after a kill; one line per
// breach, empty when all hold.
QStringList CheckFolder(const QString &folder, const Ledger &ledger);

struct RoundResult {
    int kills = 0;
    int acknowledged = 0; // steps acknowledged over all runs
    QMap<QString, int> perKind;
    QStringList breaches; // "kill <n>: <breach>"
};

// Runs the driver executable `driver` `kills` times in `folder` (prepared),
// killing each run once it has acknowledged one to four steps and then
// after a random moment of up to `maxDelayMs`, and checks
// the folder after each kill. Stops at the first kill that finds breaches.
RoundResult RunRound(const QString &driver, const QString &folder, const QString &gatewayUrl, int kills,
                     quint32 seed, int maxDelayMs);

// A new prepared program folder with a fake SMS gateway of its own, both
// gone with the object.
class CrashFolder {
public:
    CrashFolder();
    ~CrashFolder();
    bool ready() const;
    QString error() const;
    QString programFolder() const;
    QString gatewayUrl() const;

private:
    struct Parts;
    std::unique_ptr<Parts> d_;
};

// RunRound in a CrashFolder (the suite's round and propfee-crash-runner).
RoundResult RunFreshRound(const QString &driverPath, int kills, quint32 seed, int maxDelayMs);

// The upgrade round. The driver's upgrade mode (propfee-crash-driver
// --upgrade <folder>): the start-up upgrade of the folder as the program runs
// it (the house-state repair and the backup before the steps registered),
// reporting "ready" before it, "backing-up <ms>" and "backed-up <ms>" around
// its backup (the time since "ready") and "upgraded" or "failed" after;
// exit 0 when upgraded.
int RunUpgradeDriver(const QString &folder);

// After a kill during the upgrade of a folder an earlier build left: every
// database whole; the update database holds the old steps or the program's;
// the main database is at `oldVersion` with `oldRows` (the house state rows,
// "id|enddate|endqty|qty|price") and without the table of version 11, or at
// the program's version with the table, the program's steps and `newRows`.
// *upgraded tells which. One line per breach.
QStringList CheckUpgradeKill(const QString &folder, const QString &oldVersion, const QStringList &oldRows,
                             const QStringList &newRows, const QStringList &oldSteps, const QStringList &newSteps,
                             bool *upgraded);

// After a kill during the upgrade: every archive under its name in the
// folder's backup folder (the hidden partial ones aside) is a whole backup
// of one database copy at `oldVersion` with `oldRows`; once `upgraded`, the
// upgrade's report in the database names one of them. One line per breach.
QStringList CheckUpgradeBackups(const QString &folder, const QString &oldVersion, const QStringList &oldRows,
                                bool upgraded);

// After a start that completed the upgrade: no partial backup left, the
// working folder T_Zip empty, the upgrade log holding one entry of the
// upgrade, naming a backup that is there, and no report waiting for the log.
QStringList CheckUpgradeCompleted(const QString &folder);

// Folders of the earlier builds (testsupport/oldfolder.h: made before 11,
// marked 11, and the office used at the broken 11 whose repair of version 13
// sets its rows from their receipts; each with many houses whose rows the
// repairs set), each upgraded once without a kill to time it and its backup,
// then `kills` upgrades (a third per folder) killed with SIGKILL, by turns at
// a random moment of the backup, of the steps after it and of the whole;
// after each kill the folder is checked (CheckUpgradeKill,
// CheckUpgradeBackups), then started once more, which must complete the
// upgrade (CheckUpgradeCompleted). Stops at the first breach. perKind counts
// the kills by where they landed: "upgrade killed before its backup",
// "… during its backup", "… during its steps", "… after it committed".
RoundResult RunUpgradeRound(const QString &driverPath, int kills, quint32 seed);

} // namespace crash
