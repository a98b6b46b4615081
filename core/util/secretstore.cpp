#include "core/util/secretstore.h"

#include "core/paths.h"
#include "core/util/errorlog.h"

#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <sodium.h>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::mutex gKeyMutex;

bool InitSodium()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

bool ReadKey(const QString &path, QByteArray &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    key = f.read(crypto_secretbox_KEYBYTES + 1);
    return key.size() == crypto_secretbox_KEYBYTES;
}

// The installation's key; made when missing and `create` is set.
bool LoadKey(bool create, QByteArray &key)
{
    if (!InitSodium())
        return false;
    std::lock_guard lock(gKeyMutex);
    const QString path = SecretKeyPath();
    if (QFileInfo::exists(path)) {
        if (!ReadKey(path, key))
            return false; // damaged: never replaced, the stored secrets depend on it
        constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (QFile::permissions(path) & others)
            QFile::setPermissions(path, kOwnerOnly);
        return true;
    }
    if (!create)
        return false;
    QByteArray fresh(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), size_t(fresh.size()));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        return ReadKey(path, key); // another process made it meanwhile
    const bool written = f.write(fresh) == fresh.size() && f.flush();
    f.close();
    sodium_memzero(fresh.data(), size_t(fresh.size()));
    if (!written) {
        QFile::remove(path);
        return false;
    }
    return ReadKey(path, key);
}

} // namespace

QString SecretKeyPath()
{
    return ExePath(kSecretKeyFileName);
}

bool IsEncryptedSecret(const QString &stored)
{
    return stored.startsWith(kEncryptedSecretPrefix);
}

QString EncryptSecret(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    RegisterLogSecret(plain);
    QByteArray key;
    if (!LoadKey(true, key))
        throw SecretStoreError("the secret key file cannot be read or created: " + SecretKeyPath().toStdString());
    const QByteArray message = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return kEncryptedSecretPrefix + QString::fromLatin1(out.toBase64());
}

QString DecryptSecret(const QString &stored)
{
    if (!IsEncryptedSecret(stored)) {
        RegisterLogSecret(stored);
        return stored;
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kEncryptedSecretPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return {};
    QByteArray key;
    if (!LoadKey(false, key))
        return {};
    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const qsizetype cipherLen = box.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray message(cipherLen - qsizetype(crypto_secretbox_MACBYTES), '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                              nonce + crypto_secretbox_NONCEBYTES, quint64(cipherLen), nonce,
                                              reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    if (rc != 0)
        return {};
    const QString plain = QString::fromUtf8(message);
    RegisterLogSecret(plain);
    return plain;
}
