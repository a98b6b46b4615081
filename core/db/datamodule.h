#pragma once
#include "core/config/backupsettings.h"
#include "core/db/memtable.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

// The data module: created once at start-up (into Clt_DM1) and freed at exit.
// It points the connection definitions at the program folder's databases,
// holds the in-memory tables that several windows share, the backup
// settings of config.ini and the working values of the manual backup and of
// the receipt picture export. Qt Core only: the report engine and the grid
// styles live with the windows.
class TClt_DM1 {
public:
    // Clears what an interrupted update or backup left (the downloaded
    // updater, the contents of T_Zip), sets the update addresses, registers
    // the connection definitions and loads the backup settings.
    TClt_DM1();
    ~TClt_DM1();
    TClt_DM1(const TClt_DM1 &) = delete;
    TClt_DM1 &operator=(const TClt_DM1 &) = delete;

    // (Re)points the three connection definitions at the files in gExeDir.
    void SetupConnectionPool();
    // Reads config.ini [Bak_Cfg], [Email_Cfg], [Ftp_Cfg] and replaces the
    // backup settings with them.
    void LoadBackupSettings();
    // The backup settings as a copy taken under their lock (the exit
    // backup's worker reads them as the UI thread does), replaced whole.
    BackupSettings backupSettings() const;
    void replaceBackupSettings(const BackupSettings &settings);

    // Shared in-memory tables.
    MemTable FDM_PrintData1;    // receipt being printed: header
    MemTable FDM_PrintData2;    // receipt being printed: lines
    MemTable FDM_PrintFile;     // print-style rows (pr_printcfg)
    MemTable FDM_GridCfg;       // layout rows of one grid
    MemTable FDM_LabelCfg;      // label captions of one layout
    MemTable FDM_Treeview;      // rows of the category tree being filled
    MemTable FDM_FixChargeitem; // a picked house's charge items
    MemTable FDM_Calcformula;   // formulas
    MemTable FDM_CalcStep;      // step prices of a line being computed
    MemTable FDM_SmsTmplate1;   // origin row of an SMS being filled
    MemTable FDM_SmsTmplate2;   // lines of a receipt an SMS is filled from
    MemTable FDM_UserInfo;      // company names read after the login

    QString LastBakFile;     // the backup zip just written
    QString LastBakName;     // its attachment name (version text + ".zip")
    QString ManualBakFile;   // target of a manual backup
    QDateTime ManualBakTime; // when the manual backup dialog opened

    // The receipt list a picture export works on, set by the receipt query.
    QObject *ExportGrid = nullptr;
    QObject *ExportView = nullptr;
    MemTable *ExportTable = nullptr;
    QString ExportKeyField;
    int ExportPageNo = 0;

    // Update addresses of this version.
    QString UpdateCheckUrl;
    QString UpdaterDownloadUrl;
    static constexpr int kUpdateBuildNo = 32;

private:
    mutable QMutex backupMutex_;
    BackupSettings backupSettings_; // guarded by backupMutex_
};

extern TClt_DM1 *Clt_DM1;
