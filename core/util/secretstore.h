#pragma once
#include <QString>

#include <stdexcept>

// Secrets that the program must send on (SMTP, FTP and SMS gateway
// passwords) are stored encrypted with libsodium crypto_secretbox under a
// per-installation key.
//
// The key is the file kSecretKeyFileName ("secret.key") in the program folder
// (gExeDir), 32 random bytes, mode 0600, made on the first encryption. It
// belongs to this installation only: backups leave it out, and a restored
// backup needs the passwords typed again.
//
// A stored secret is "enc1:" + Base64(nonce | box). Every secret that passes
// through these functions is also registered with the error log, which masks
// it in any message when it has at least six characters.

inline const QString kSecretKeyFileName = QStringLiteral("secret.key");
inline const QString kEncryptedSecretPrefix = QStringLiteral("enc1:");

class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored form of `plain`; the empty text stays empty. Raises
// SecretStoreError when the key cannot be read or made (never falls back to
// the clear text).
QString EncryptSecret(const QString &plain);

// The clear secret of a stored form. A text without the "enc1:" prefix is a
// clear value written by hand and is returned as it is (callers then store it
// encrypted). A value that does not decrypt (no key, another installation's
// key, damaged text) gives the empty text. Never raises.
QString DecryptSecret(const QString &stored);

bool IsEncryptedSecret(const QString &stored);

// gExeDir + "/secret.key".
QString SecretKeyPath();
