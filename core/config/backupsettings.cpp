/*
 * Loads, saves and checks the backup, email and FTP settings kept in the config file, with the two
 * passwords stored sealed. Two tables map each key to its section and BackupSettings member, so
 * reading, saving and listing keys are single loops over them. Loading reads the keys and derives
 * the time of day and the next timed backup. It then writes back, in one update, any next date
 * that was rolled forward and any password found in clear, now encrypted. A password that could
 * not be unsealed is kept in the settings' unreadable state. Saving leaves such a password as
 * stored when the operator left it empty.
 */
#include "core/config/backupsettings.h"

#include "core/config/configini.h"
#include "core/util/datetext.h"
#include "core/util/errorlog.h"
#include "core/util/secretstore.h"


namespace {

struct IntKey {
    const QString &section;
    const char *key;
    int BackupSettings::*member;
};

struct TextKey {
    const QString &section;
    const char *key;
    QString BackupSettings::*member;
    // Points at the matching field of UnreadableSecrets; only the two password entries set it.
    UnsealedSecret UnreadableSecrets::*secret; // a password stored sealed; nullptr for others
};

const IntKey kIntKeys[] = {
    {kBakCfgSection, "B_flag0", &BackupSettings::B_flag0},
    {kBakCfgSection, "B_flag1", &BackupSettings::B_flag1},
    {kBakCfgSection, "B_flag2", &BackupSettings::B_flag2},
    {kBakCfgSection, "B_print0", &BackupSettings::B_print0},
    {kBakCfgSection, "B_intervaldays", &BackupSettings::B_intervaldays},
    {kBakCfgSection, "B_retentiondays", &BackupSettings::B_retentiondays},
    {kEmailCfgSection, "E_flag", &BackupSettings::E_flag},
    {kEmailCfgSection, "E_port", &BackupSettings::E_port},
    {kFtpCfgSection, "F_flag", &BackupSettings::F_flag},
    {kFtpCfgSection, "F_port", &BackupSettings::F_port},
};

const TextKey kTextKeys[] = {
    {kBakCfgSection, "B_cfgdate", &BackupSettings::B_cfgdate, nullptr},
    {kBakCfgSection, "B_path", &BackupSettings::B_path, nullptr},
    {kBakCfgSection, "B_nextdate1", &BackupSettings::B_nextdate1, nullptr},
    {kEmailCfgSection, "E_host", &BackupSettings::E_host, nullptr},
    {kEmailCfgSection, "E_username", &BackupSettings::E_username, nullptr},
    {kEmailCfgSection, "E_password", &BackupSettings::E_password, &UnreadableSecrets::E_password},
    {kEmailCfgSection, "E_rcvname", &BackupSettings::E_rcvname, nullptr},
    {kFtpCfgSection, "F_host", &BackupSettings::F_host, nullptr},
    {kFtpCfgSection, "F_username", &BackupSettings::F_username, nullptr},
    {kFtpCfgSection, "F_password", &BackupSettings::F_password, &UnreadableSecrets::F_password},
    {kFtpCfgSection, "F_folder", &BackupSettings::F_folder, nullptr},
};

QString AtTimeOfDay(const QDate &day, const QString &timeOfDay)
{
    return DateText(day) + QLatin1Char(' ') + timeOfDay;
}

// Step 2 of loading: the time of day and the next timed backup. Returns the
// new B_nextdate1 to write, or the empty text.
QString DeriveBackupDates(BackupSettings &s, const QDateTime &now)
{
    // If B_cfgdate does not parse, nothing is derived and BakTimeOfDay stays as the caller cleared
    // it.
    const QDateTime configured = ParseDateTimeText(s.B_cfgdate);
    if (!configured.isValid())
        return {};
    s.BakTimeOfDay = TimeText(configured.time());
    // An empty next date becomes today at the configured time. If that time is still ahead it is
    // not returned, so the filled-in value stays in memory only.
    if (s.B_nextdate1.isEmpty())
        s.B_nextdate1 = AtTimeOfDay(now.date(), s.BakTimeOfDay);
    const QDateTime next = ParseDateTimeText(s.B_nextdate1);
    if (!next.isValid() || next >= now)
        return {};
    // Counting from now's date rather than the missed date: with B_intervaldays 7, a past next
    // time becomes seven days after today at BakTimeOfDay.
    s.B_nextdate1 = AtTimeOfDay(now.date().addDays(s.B_intervaldays), s.BakTimeOfDay);
    return s.B_nextdate1;
}

// Reads the keys; `clearSecrets` receives the password keys found in clear,
// `unreadable` why each sealed password could not be unsealed. Returns why
// the file will not be written (ConfigIni::refusal()).
QString ReadKeys(BackupSettings &s, const BackupSettings &defaults, QList<const TextKey *> *clearSecrets,
                 UnreadableSecrets *unreadable)
{
    const ConfigIni ini;
    for (const IntKey &k : kIntKeys)
        s.*k.member = ini.readInt(k.section, QLatin1String(k.key), defaults.*k.member);
    for (const TextKey &k : kTextKeys) {
        const QString stored = ini.readText(k.section, QLatin1String(k.key), defaults.*k.member);
        if (!k.secret) {
            s.*k.member = stored;
            continue;
        }
        // Only a non-empty password that is not already encrypted is queued for re-encryption.
        if (clearSecrets && !stored.isEmpty() && !IsEncryptedSecret(stored))
            clearSecrets->append(&k);
        const UnsealedSecret secret = UnsealSecret(stored);
        s.*k.member = secret.plain;
        // The failure state is reset when unsealing succeeds, so an earlier failure does not
        // linger.
        s.unreadable.*k.secret = secret.unreadable() ? secret : UnsealedSecret{};
        // Copies the whole unreadable state on each password key, so after the loop it holds both
        // passwords' states.
        if (unreadable)
            *unreadable = s.unreadable;
    }
    return ini.refusal();
}

// A password the save leaves as it is stored: one that could not be
// unsealed when the window read it and that the operator left empty.
bool KeptSealed(const BackupSettings &s, const UnreadableSecrets &loaded, const TextKey &k)
{
    // All three must hold: a password key, left empty in the window, and unreadable when loaded.
    return k.secret && (s.*k.member).isEmpty() && (loaded.*k.secret).unreadable();
}

} // namespace

void LoadBackupSettings(BackupSettings &s)
{
    LoadBackupSettings(s, QDateTime::currentDateTime());
}

// Reads only: no clear-password list, no date derivation and no write.
void ReadBackupSettings(BackupSettings &s, const BackupSettings &defaults, UnreadableSecrets *unreadable)
{
    ReadKeys(s, defaults, nullptr, unreadable);
}

void LoadBackupSettings(BackupSettings &s, const QDateTime &now)
{
    QList<const TextKey *> clearSecrets;
    const QString refusal = ReadKeys(s, BackupSettings{}, &clearSecrets, nullptr);
    // Cleared so that an unparsable B_cfgdate leaves it empty rather than keeping a previous
    // load's value.
    s.BakTimeOfDay.clear();
    const QString nextToWrite = DeriveBackupDates(s, now);
    // A file that is not written has said why in the error log; only a
    // password left in clear is worth a word more.
    if (clearSecrets.isEmpty() && (nextToWrite.isEmpty() || !refusal.isEmpty()))
        return;
    try {
        UpdateConfig([&](ConfigIni &ini) {
            if (!nextToWrite.isEmpty())
                ini.setText(kBakCfgSection, QStringLiteral("B_nextdate1"), nextToWrite);
            for (const TextKey *k : clearSecrets)
                ini.setText(k->section, QLatin1String(k->key), EncryptSecret(s.*k->member));
        });
    } catch (const std::exception &e) {
        // Never silent: a password that stays in clear is said in the log.
        WriteErrorLog(0, -1, -1, kConfigIniLogCode,
                      (clearSecrets.isEmpty() ? QStringLiteral("config.ini 未能更新：")
                                              : QStringLiteral("config.ini 中的邮件或 FTP 密码仍以明文保存，未能加密："))
                          + QString::fromUtf8(e.what()));
    }
}

void SaveBackupSettings(const BackupSettings &s, const UnreadableSecrets &loaded)
{
    // There is no catch here, so a failing UpdateConfig reaches the caller. Every key is written,
    // with passwords encrypted, except those KeptSealed leaves untouched.
    UpdateConfig([&](ConfigIni &ini) {
        for (const IntKey &k : kIntKeys)
            ini.setInt(k.section, QLatin1String(k.key), s.*k.member);
        for (const TextKey &k : kTextKeys) {
            if (KeptSealed(s, loaded, k))
                continue; // stays as it is stored, for the right key to unseal
            const QString &value = s.*k.member;
            ini.setText(k.section, QLatin1String(k.key), k.secret ? EncryptSecret(value) : value);
        }
    });
}

// Lists the key names of passwords the save will leave sealed as stored.
QStringList KeptSealedPasswords(const BackupSettings &s, const UnreadableSecrets &loaded)
{
    QStringList kept;
    for (const TextKey &k : kTextKeys)
        if (KeptSealed(s, loaded, k))
            kept << QLatin1String(k.key);
    return kept;
}

namespace {

// Every field of a channel but its password is set.
bool MailSetUp(const BackupSettings &s)
{
    // The flag must be exactly 1, and the port must be non-zero.
    return s.E_flag == 1 && !s.E_host.isEmpty() && !s.E_username.isEmpty() && !s.E_rcvname.isEmpty() && s.E_port != 0;
}

bool FtpSetUp(const BackupSettings &s)
{
    return s.F_flag == 1 && !s.F_host.isEmpty() && !s.F_username.isEmpty() && !s.F_folder.isEmpty() && s.F_port != 0;
}

// Returns the load failure only when the channel lacks nothing but a password that could not be
// unsealed; otherwise returns an empty UnsealedSecret.
UnsealedSecret Unsealable(bool setUp, const QString &password, const UnsealedSecret &state)
{
    return setUp && password.isEmpty() && state.unreadable() ? state : UnsealedSecret{};
}

} // namespace

bool BackupMailConfigured(const BackupSettings &s)
{
    return MailSetUp(s) && !s.E_password.isEmpty();
}

bool BackupFtpConfigured(const BackupSettings &s)
{
    return FtpSetUp(s) && !s.F_password.isEmpty();
}

UnsealedSecret UnsealableMailPassword(const BackupSettings &s)
{
    return Unsealable(MailSetUp(s), s.E_password, s.unreadable.E_password);
}

UnsealedSecret UnsealableFtpPassword(const BackupSettings &s)
{
    return Unsealable(FtpSetUp(s), s.F_password, s.unreadable.F_password);
}

QString TakeUnsentBackupNotice()
{
    // A plain read first, so the usual empty case never opens an update.
    if (ReadConfigText(kBakCfgSection, kUnsentBackupKey).isEmpty())
        return {}; // the usual case: the file is not written
    QString notice;
    try {
        UpdateConfig([&](ConfigIni &ini) {
            // Read again inside the update, and cleared there, so each notice is taken only once.
            notice = ini.readText(kBakCfgSection, kUnsentBackupKey);
            if (!notice.isEmpty())
                ini.setText(kBakCfgSection, kUnsentBackupKey, QString());
        });
    } catch (const std::exception &e) {
        if (!notice.isEmpty())
            WriteErrorLog(0, -1, -1, kConfigIniLogCode,
                          QStringLiteral("退出备份未能发出的说明未能从 config.ini 中清除：") + QString::fromUtf8(e.what()));
        // Returns empty text rather than a notice that could not be cleared.
        return {};
    }
    return notice;
}

QString NextTimedBackupText(const QString &stored, const QString &timeOfDay, int intervalDays, const QDateTime &now)
{
    const QDateTime storedAt = ParseDateTimeText(stored);
    const QString later = AtTimeOfDay(now.date().addDays(intervalDays), timeOfDay);
    // With no stored time: at 07:00 with a time of day of 08:00, the result is today at 08:00; at
    // 09:00 it is today plus intervalDays.
    if (!storedAt.isValid()) {
        const QString candidate = AtTimeOfDay(now.date(), timeOfDay);
        const QDateTime candidateAt = ParseDateTimeText(candidate);
        return (candidateAt.isValid() && candidateAt > now) ? candidate : later;
    }
    if (storedAt <= now)
        return later;
    // A future stored time keeps its date and takes the new time of day.
    return AtTimeOfDay(storedAt.date(), timeOfDay);
}
