#pragma once
// The backup settings of config.ini ([Bak_Cfg], [Email_Cfg], [Ftp_Cfg]), as
// the data module holds them. Members are named as the keys.
//
// E_password and F_password are stored encrypted (see secretstore.h); the
// members hold the clear passwords, in memory only.

#include "core/util/secretstore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The stored passwords that could not be unsealed, each with why
// (secretstore.h); an empty one for a password that was unsealed or none.
struct UnreadableSecrets {
    UnsealedSecret E_password;
    UnsealedSecret F_password;
};

struct BackupSettings {
    // [Bak_Cfg]
    int B_flag0 = 1;          // back up when the program is closed
    int B_flag1 = 0;          // timed backup by the program (stored and shown only)
    int B_flag2 = 0;          // timed database backup (stored and shown only)
    int B_print0 = 1;         // include the print styles (folder Print)
    int B_intervaldays = 1;   // days between timed backups
    QString B_cfgdate;        // "yyyy-mm-dd hh:mm:ss"; only its time of day is used
    QString B_path;           // backup folder; empty: gExeDir/自动备份数据
    int B_retentiondays = 30; // days backups are kept; 0 keeps all
    QString B_nextdate1;      // next timed backup, "yyyy-mm-dd hh:mm:ss"
    // [Email_Cfg]
    int E_flag = 0;
    QString E_host;
    int E_port = 25;
    QString E_username;       // also the sender address
    QString E_password;       // clear, in memory only
    QString E_rcvname;        // recipient address(es)
    // [Ftp_Cfg]
    int F_flag = 0;
    QString F_host;
    int F_port = 21;
    QString F_username;
    QString F_password;       // clear, in memory only
    QString F_folder;         // folder on the server

    QString BakTimeOfDay;     // "hh:mm:ss" from B_cfgdate; empty while B_cfgdate is empty
    // The passwords stored sealed that could not be unsealed when the file
    // was read (their members above are then empty), each with why.
    UnreadableSecrets unreadable;
};

// Reads every key (B_lastdate0/B_lastdate1 excepted) with its default into
// `s`. With B_cfgdate set it derives BakTimeOfDay, fills an empty
// B_nextdate1 with today at that time (member only) and, when B_nextdate1
// has passed, moves it to today + B_intervaldays at that time and writes the
// key. A password found in clear is encrypted and written back. Failures
// while deriving or writing the dates are swallowed; a password that cannot
// be written back encrypted stays as it is in the file.
void LoadBackupSettings(BackupSettings &s);
void LoadBackupSettings(BackupSettings &s, const QDateTime &now);

// Reads every key (B_lastdate0/B_lastdate1 excepted) into `s`, a missing
// key giving the value of `defaults`, the passwords decrypted (one that does
// not decrypt gives the empty text, and its reason in `unreadable`). Nothing
// is derived or written: the file as it stands, for the backup settings
// window.
void ReadBackupSettings(BackupSettings &s, const BackupSettings &defaults = {},
                        UnreadableSecrets *unreadable = nullptr);

// Writes every key of the three sections (B_lastdate0/B_lastdate1 are left
// alone), the passwords encrypted. A password that could not be unsealed
// when it was read (`loaded`) and is still empty in `s` (the operator typed
// no new one) is left as it is stored. Raises ConfigWriteError or
// SecretStoreError when it cannot.
void SaveBackupSettings(const BackupSettings &s, const UnreadableSecrets &loaded = {});
// The keys ("E_password", "F_password") that SaveBackupSettings leaves
// sealed as they are stored.
QStringList KeptSealedPasswords(const BackupSettings &s, const UnreadableSecrets &loaded);

// A backup is mailed only when all of these hold.
bool BackupMailConfigured(const BackupSettings &s);
// A backup is uploaded only when all of these hold.
bool BackupFtpConfigured(const BackupSettings &s);
// The mail or the upload is set up whole except that its password, stored
// sealed, cannot be unsealed (secret.key broken or another one): the
// backup is to be sent but cannot be, for the reason given. An empty one
// (unreadable() false) otherwise.
UnsealedSecret UnsealableMailPassword(const BackupSettings &s);
UnsealedSecret UnsealableFtpPassword(const BackupSettings &s);

// What the exit backup could not send, for the next login to tell once:
// [Bak_Cfg] B_unsent0, one line. The backup engine sets it in the write of
// its dates; TakeUnsentBackupNotice reads it and empties it in one write
// (an empty text when there is none, or when it cannot be emptied: the
// error log then says why, and the next login tries again).
inline const QString kUnsentBackupKey = QStringLiteral("B_unsent0");
QString TakeUnsentBackupNotice();

// The next timed backup as the backup settings window stores it on save:
// `stored` is the B_nextdate1 it read when it opened, `timeOfDay` the chosen
// time "hh:mm:ss". Empty or passed (not later than now): today + interval
// days at that time, except that an empty value first tries today at that
// time when that is still ahead; otherwise the stored date at the new time.
QString NextTimedBackupText(const QString &stored, const QString &timeOfDay, int intervalDays,
                            const QDateTime &now);

// The config.ini section names.
inline const QString kBakCfgSection = QStringLiteral("Bak_Cfg");
inline const QString kEmailCfgSection = QStringLiteral("Email_Cfg");
inline const QString kFtpCfgSection = QStringLiteral("Ftp_Cfg");
