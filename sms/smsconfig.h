#pragma once
#include "core/util/secretstore.h"

#include <QString>
#include <QStringList>

#include <optional>

// The SMS settings record sm_smsconfig as the settings window edits it: the
// row the program uses (the highest smsconfigid, which the start-up load
// reads too), or a new one when the table is empty.

struct SmsConfigValues {
    int sendType = 0;       // 0 none, 1 after a receipt is saved, 2 after it is printed
    int defaultTemplet = 0; // index of the template of receipt notices
    QString account;
    QString password;       // in clear; stored sealed
    QStringList templets = QStringList(6, QString()); // templet1 … templet6
};

struct SmsConfigRow {
    std::optional<qint64> id; // none: the table is empty
    SmsConfigValues values;
    // Why the stored password could not be unsealed (values.password is then
    // empty); empty when it was, or none is stored.
    UnsealedSecret unreadablePassword;
};

// Reads the row in use on a connection of its own (the password unsealed).
// Throws SqlError when the read fails.
SmsConfigRow LoadSmsConfig();

// What a save did: nothing (a failure to show), or every value, or every
// value but a typed password that could not be sealed (secret.key broken):
// the row's password then stays as it is stored, and why, with what to do,
// is given for the message.
struct SmsConfigSave {
    QString failure;          // "" when saved; else the text to show, and nothing is saved
    QString passwordNotSealed; // the typed password was not saved: why and what to do (EncryptSecret)
    bool passwordKept = false; // the row's password stays as it was stored
    // Nothing was saved (and nothing sealed): the typed password would be
    // sealed under a key that did not seal the passwords stored (another
    // computer's secret.key, or a new one made for want of any), so the
    // folder's passwords would stand under two keys. The question to ask
    // (SealingKeyQuestion); saving again with `sealUnderThisKey` seals it.
    QString keyQuestion;
};

// Saves the values into the row in use (UpdateRecord, when `id` is set) or
// inserts the first row (InsertRecord). The password is sealed with
// EncryptSecret and never stored in clear; one that cannot be sealed is not
// saved (logged as A_10002) while the other values are. With
// `keepStoredPassword` the row's password stays as it is stored (a sealed
// one that cannot be unsealed now, for which no new one was typed).
// Before a typed password is sealed, the passwords stored are looked at
// (the row's, and the mail and FTP passwords of config.ini): when the key in
// place is not the one that sealed them (UnsealedSecret::otherKey) and does
// not open the row's own, nothing is saved and `keyQuestion` asks, unless
// `sealUnderThisKey` (the operator said yes).
SmsConfigSave SaveSmsConfig(const SmsConfigValues &values, std::optional<qint64> id, bool keepStoredPassword = false,
                            bool sealUnderThisKey = false);

// The stored passwords sealed under another key than the one in place, as
// the question before sealing names them.
struct ForeignSealedPasswords {
    bool sms = false;       // the SMS gateway password of the row in use
    QStringList backup;     // "邮件密码", "FTP 密码" (config.ini, 备份配置)
    QString reason;         // why they cannot be unsealed (the first's)
    bool noKey = false;     // there is no secret.key: sealing makes a new one
    bool any() const { return sms || !backup.isEmpty(); }
};

// The question asked before a new SMS password is sealed under a key that
// did not seal the passwords stored: what stands under the other key and
// why, what sealing now does (two keys: the right key put back cannot open
// the new password), that the right key should be put back when it is at
// hand (answer 否), and whether to seal with this key anyway.
QString SealingKeyQuestion(const ForeignSealedPasswords &foreign);

// After a successful save: the process-wide settings take the values (the
// rest stay; the password as `values.password`, with why it cannot be
// unsealed when it is stored sealed and could not be read), the gateway type
// becomes 0, and config.ini [Other] SM_WebType is written as 0. Throws
// ConfigWriteError when config.ini cannot be written (the settings are
// replaced before).
void ApplySavedSmsConfig(const SmsConfigValues &values, const QString &passwordUnreadable = {});
