#pragma once
#include <QString>

#include <stdexcept>

// Secrets that the program must send on (SMTP, FTP and SMS gateway
// passwords) are stored encrypted with libsodium crypto_secretbox under a
// per-installation key.
//
// The key is the file kSecretKeyFileName ("secret.key") in the program folder
// (gExeDir), 32 random bytes, mode 0600, made on the first encryption:
// written to a file of its own, synced, then linked to its name, so that a
// power cut leaves either no key or a whole one. It belongs to this
// installation only: backups leave it out, and a restored backup needs the
// passwords typed again.
//
// A key file that is no valid key (a zero-byte file, another length, no
// regular file) is written to the error log (kSecretKeyLogCode). When no
// secret is stored sealed (no "enc1:" value in config.ini, no sealed SMS
// gateway password in the main database), the next encryption replaces it
// by a new key; otherwise it is kept, so that the right one can be put back,
// and encryption fails.
//
// A stored secret is "enc1:" + Base64(nonce | box). Every secret that passes
// through these functions is also registered with the error log, which masks
// it in any message when it has at least six characters.

inline const QString kSecretKeyFileName = QStringLiteral("secret.key");
inline const QString kEncryptedSecretPrefix = QStringLiteral("enc1:");
inline const QString kSecretKeyLogCode = QStringLiteral("X_10000");

class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored form of `plain`; the empty text stays empty. Raises
// SecretStoreError when the key cannot be read or made (never falls back to
// the clear text).
QString EncryptSecret(const QString &plain);

// A stored secret unsealed, or why it cannot be.
struct UnsealedSecret {
    QString plain;  // the clear secret; empty when none is stored or it cannot be unsealed
    QString reason; // why a sealed value cannot be unsealed, short ("没有密钥文件 secret.key"); empty when it can
    QString advice; // the same with the key file's path and what to do, as the error log says it
    // The key that sealed it is not in place: there is no secret.key (the
    // next encryption makes a new one), or secret.key is a valid key that
    // does not open it (another computer's; or the sealed text is damaged,
    // which looks the same). A secret sealed now would stand under another
    // key than this one. False for an invalid key file, which encrypts
    // nothing while such a secret is stored.
    bool otherKey = false;
    bool unreadable() const { return !reason.isEmpty(); }
};

// The clear secret of a stored form. A text without the "enc1:" prefix is a
// clear value written by hand and is returned as it is (callers then store it
// encrypted). A sealed value that does not unseal (no key, an invalid key
// file, another installation's key, damaged text) gives the empty text and
// the reason, said once in the error log (kSecretKeyLogCode) with what to
// do. Such a value is to be kept as it is stored until the operator types a
// new one: the right key put back unseals it again. Never raises.
UnsealedSecret UnsealSecret(const QString &stored);
// UnsealSecret(stored).plain.
QString DecryptSecret(const QString &stored);

// What a password box shows in place of a sealed secret that cannot be
// unsealed: "无法解密：" + the reason; empty when there is nothing to say.
QString UnreadableSecretPrompt(const UnsealedSecret &secret);

bool IsEncryptedSecret(const QString &stored);

// gExeDir + "/secret.key".
QString SecretKeyPath();
