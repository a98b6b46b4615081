#include "core/util/secretstore.h"

#include "core/config/configini.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/util/errorlog.h"
#include "core/util/fileutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <mutex>
#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::mutex gKeyMutex;

bool InitSodium()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

enum class KeyFile { Valid, Missing, Invalid };

// Reads the key without waiting (a FIFO in its place cannot hang the
// program); *why says what is wrong with an invalid one.
KeyFile ReadKey(const QString &path, QByteArray &key, QString *why)
{
    const BoundedFile file = ReadBoundedFile(path, crypto_secretbox_KEYBYTES);
    switch (file.status) {
    case BoundedFile::Missing:
        return KeyFile::Missing;
    case BoundedFile::Read:
        if (file.size == crypto_secretbox_KEYBYTES) {
            key = file.bytes;
            return KeyFile::Valid;
        }
        [[fallthrough]];
    case BoundedFile::TooLarge:
        *why = QStringLiteral("长度为 %1 字节，应为 %2 字节").arg(file.size).arg(crypto_secretbox_KEYBYTES);
        return KeyFile::Invalid;
    case BoundedFile::NotRegular:
        *why = QStringLiteral("不是普通文件");
        return KeyFile::Invalid;
    case BoundedFile::Failed:
        break;
    }
    *why = file.error;
    return KeyFile::Invalid;
}

// Whether any secret is stored sealed: in config.ini, or as the SMS
// gateway password of the main database. One that cannot be looked at
// counts as sealed.
bool SealedSecretsExist()
{
    if (ConfigIniHoldsValueStartingWith(kEncryptedSecretPrefix))
        return true;
    const QString database = ConnectionDefinitionPath(gDbConnDefName);
    if (database.isEmpty() || !QFileInfo(database).isFile())
        return false;
    try {
        SqlConnection conn(gDbConnDefName);
        return conn.scalar(QStringLiteral("select count(*) from sm_smsconfig where webpwd like ?"),
                           {kEncryptedSecretPrefix + u'%'})
                   .toLongLong()
               > 0;
    } catch (const std::exception &) {
        return true;
    }
}

// Writes a new key durably: into a file of its own beside the key, synced,
// then put in place: linked to the key's name when there is none (another
// process making one meanwhile keeps its own), renamed over an invalid one.
bool WriteNewKey(const QString &path, bool replace)
{
    QByteArray fresh(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), size_t(fresh.size()));
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    const bool written = ::write(fd, fresh.constData(), size_t(fresh.size())) == fresh.size() && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(fresh.data(), size_t(fresh.size()));
    const QString tempPath = QFile::decodeName(temp);
    bool placed = false;
    if (written) {
        if (replace) {
            placed = ReplaceFile(tempPath, path);
        } else {
            placed = ::link(temp.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST;
            SyncFileToDisk(QFileInfo(path).absolutePath());
        }
    }
    QFile::remove(tempPath);
    return placed;
}

// Says once per program run and kind what is wrong with the key file.
void LogKeyProblem(const QString &text)
{
    static std::mutex said;
    static QStringList texts;
    std::lock_guard lock(said);
    if (texts.contains(text))
        return;
    texts.append(text);
    WriteErrorLog(0, -1, -1, kSecretKeyLogCode, text);
}

// The installation's key; made when missing and `create` is set. An invalid
// key file is reported; when no secret is sealed under it, it is replaced by
// a new key (with `create`), otherwise kept for the operator to put the
// right one back.
bool LoadKey(bool create, QByteArray &key)
{
    if (!InitSodium())
        return false;
    std::lock_guard lock(gKeyMutex);
    const QString path = SecretKeyPath();
    QString why;
    switch (ReadKey(path, key, &why)) {
    case KeyFile::Valid: {
        constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (QFile::permissions(path) & others)
            QFile::setPermissions(path, kOwnerOnly);
        return true;
    }
    case KeyFile::Missing:
        if (!create)
            return false;
        return WriteNewKey(path, false) && ReadKey(path, key, &why) == KeyFile::Valid;
    case KeyFile::Invalid:
        break;
    }
    const QString name = QDir::toNativeSeparators(path);
    if (!create) {
        LogKeyProblem(QStringLiteral("密钥文件 %1 无效（%2），已加密的密码无法解密").arg(name, why));
        return false;
    }
    if (SealedSecretsExist() || !QFileInfo(path).isFile()) {
        LogKeyProblem(QStringLiteral("密钥文件 %1 无效（%2），已有密码用它加密，未替换：请放回原来的 secret.key，"
                                     "或删除它后重新输入邮件、FTP 和短信密码")
                          .arg(name, why));
        return false;
    }
    if (!WriteNewKey(path, true) || ReadKey(path, key, &why) != KeyFile::Valid) {
        LogKeyProblem(QStringLiteral("密钥文件 %1 无效，无法重新生成").arg(name));
        return false;
    }
    WriteErrorLog(0, -1, -1, kSecretKeyLogCode,
                  QStringLiteral("密钥文件 %1 无效（%2），没有密码用它加密，已重新生成").arg(name, why));
    return true;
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
