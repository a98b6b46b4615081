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
// (ForeignSealedBeforeSealing, core/util/sealedpasswords.h): when the mail
// or FTP password of config.ini stands under a key that is not in place
// (UnsealedSecret::otherKey) and the key in place does not open the row's
// own, nothing is saved and `keyQuestion` asks, unless `sealUnderThisKey`
// (the operator said yes).
SmsConfigSave SaveSmsConfig(const SmsConfigValues &values, std::optional<qint64> id, bool keepStoredPassword = false,
                            bool sealUnderThisKey = false);

// After a successful save: the process-wide settings take the values (the
// rest stay; the password as `values.password`, with why it cannot be
// unsealed when it is stored sealed and could not be read), the gateway type
// becomes 0, and config.ini [Other] SM_WebType is written as 0. Throws
// ConfigWriteError when config.ini cannot be written (the settings are
// replaced before).
void ApplySavedSmsConfig(const SmsConfigValues &values, const QString &passwordUnreadable = {});
