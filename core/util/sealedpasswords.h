#pragma once
// The passwords the program keeps sealed under secret.key (secretstore.h),
// looked at before a new one is sealed: a save that would seal a typed
// password under a key that did not seal the passwords staying as they are
// stored (another computer's secret.key, or none, for which a new one would
// be made) would leave the folder's passwords under two keys. The settings
// windows (短信参数设置, 备份配置) then save nothing and ask first.

#include <QList>
#include <QString>

// The three passwords stored sealed: the SMS gateway password of the row of
// sm_smsconfig in use (短信参数设置), and the mail and FTP passwords of
// config.ini (备份配置).
enum class StoredPassword { Sms, Mail, Ftp };

// The stored passwords sealed under another key than the one in place, as
// the question before sealing names them.
struct ForeignSealedPasswords {
    // What the save is about to seal (typed anew, each replacing the stored
    // one), all kept by one window.
    QList<StoredPassword> sealing;
    // The stored passwords whose key is not in place
    // (UnsealedSecret::otherKey), in the order Sms, Mail, Ftp; those being
    // replaced among them.
    QList<StoredPassword> foreign;
    QString reason;     // why they cannot be unsealed (the first's)
    bool noKey = false; // there is no secret.key: sealing makes a new one
    // The foreign passwords that stay as they are stored through the save.
    QList<StoredPassword> staying() const;
    // Sealing now would leave the folder's passwords under two keys: a
    // password that stays stands under another key.
    bool any() const { return !staying().isEmpty(); }
};

// Looks at the stored passwords before `sealing` is sealed: the SMS
// password of the row in use (the highest smsconfigid), the mail and FTP
// passwords of config.ini. Nothing when one of those being replaced is
// stored sealed and its key is the one in place, or it cannot be unsealed
// for another cause (an invalid key file seals nothing: the encryption
// then fails and says why); otherwise every stored one whose key is not in
// place. Throws SqlError when the database cannot be read.
ForeignSealedPasswords ForeignSealedBeforeSealing(const QList<StoredPassword> &sealing);

// The question asked before the passwords of `foreign.sealing` are sealed
// while `foreign.any()`: what stands under the other key and why; what
// sealing now does (the key in place, or a new one, seals the new ones: the
// folder's passwords stand under two keys, the right key put back cannot
// open the new ones, and without it the others are to be typed again, each
// in its window); that the right key should be put back when it is at hand
// (answer 否); and whether to seal with this key anyway.
QString SealingKeyQuestion(const ForeignSealedPasswords &foreign);
