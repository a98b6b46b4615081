#include "core/util/secretstore.h"

#include "core/config/configini.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/util/errorlog.h"
#include "core/util/durablewriter.h"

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
// Returns why it could not, or the empty text.
QString WriteNewKey(const QString &path, bool replace)
{
    QByteArray fresh(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), size_t(fresh.size()));
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        sodium_memzero(fresh.data(), size_t(fresh.size()));
        return WriteFailureText(errno);
    }
    ::fchmod(fd, 0600);
    int error = WriteWhole(fd, fresh.constData(), fresh.size());
    sodium_memzero(fresh.data(), size_t(fresh.size()));
    const QString tempPath = QFile::decodeName(temp);
    if (error == 0 && replace) { // the durable writer's last step: synced, renamed, the folder synced
        error = FinishReplacing(fd, tempPath, path);
        return error == 0 ? QString() : WriteFailureText(error);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::link(temp.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        error = errno;
    if (error == 0)
        SyncFileToDisk(QFileInfo(path).absolutePath());
    QFile::remove(tempPath);
    return error == 0 ? QString() : WriteFailureText(error);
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

const QString kTypeAgain = QStringLiteral("邮件、FTP 和短信密码");

// Why there is no key to use: short, as a password box's prompt names it
// ("没有密钥文件 secret.key"), and whole, with the key file's path and what
// to do (as the error log and a failed save say it). Both empty: a key.
struct KeyProblem {
    QString reason;
    QString advice;
    bool missing = false; // there is no key file (the next encryption makes one)
    bool none() const { return advice.isEmpty(); }
};

// The installation's key; made when missing and `create` is set. An invalid
// key file is reported; when no secret is sealed under it, it is replaced by
// a new key (with `create`), otherwise kept for the operator to put the
// right one back. With `create`, a problem is also said in the error log;
// without, the caller says it.
KeyProblem LoadKey(bool create, QByteArray &key)
{
    if (!InitSodium())
        return {QStringLiteral("加密库无法初始化"), QStringLiteral("加密库无法初始化，密码无法加密或解密：请重新安装程序")};
    std::lock_guard lock(gKeyMutex);
    const QString path = SecretKeyPath();
    const QString name = QDir::toNativeSeparators(path);
    QString why;
    switch (ReadKey(path, key, &why)) {
    case KeyFile::Valid: {
        constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (QFile::permissions(path) & others)
            QFile::setPermissions(path, kOwnerOnly);
        return {};
    }
    case KeyFile::Missing: {
        if (!create)
            return {QStringLiteral("没有密钥文件 %1").arg(kSecretKeyFileName),
                    QStringLiteral("没有密钥文件 %1，已加密的密码无法解密：请放回原来的 %2，或重新输入%3")
                        .arg(name, kSecretKeyFileName, kTypeAgain),
                    true};
        const QString failed = WriteNewKey(path, false);
        if (failed.isEmpty() && ReadKey(path, key, &why) == KeyFile::Valid)
            return {};
        const QString problem = QStringLiteral("无法创建密钥文件 %1（%2）：请确认程序文件夹可以写入，再保存一次")
                                    .arg(name, failed.isEmpty() ? why : failed);
        LogKeyProblem(problem);
        return {QStringLiteral("无法创建密钥文件"), problem};
    }
    case KeyFile::Invalid:
        break;
    }
    const QString reason = QStringLiteral("密钥文件 %1 无效（%2）").arg(kSecretKeyFileName, why);
    QString problem;
    if (!create) {
        return {reason, QStringLiteral("密钥文件 %1 无效（%2），已加密的密码无法解密：请放回原来的 %3，或删除它后重新输入%4")
                            .arg(name, why, kSecretKeyFileName, kTypeAgain)};
    } else if (SealedSecretsExist()) {
        problem = QStringLiteral("密钥文件 %1 无效（%2），已有密码用它加密，未替换：请放回原来的 secret.key，"
                                 "或删除它后重新输入%3")
                      .arg(name, why, kTypeAgain);
    } else if (!QFileInfo(path).isFile()) {
        problem = QStringLiteral("密钥文件 %1 无效（%2），没有密码用它加密，但程序只替换普通文件，未替换："
                                 "请删除或移走它，再保存一次")
                      .arg(name, why);
    } else {
        const QString failed = WriteNewKey(path, true);
        if (failed.isEmpty() && ReadKey(path, key, &why) == KeyFile::Valid) {
            WriteErrorLog(0, -1, -1, kSecretKeyLogCode,
                          QStringLiteral("密钥文件 %1 无效（%2），没有密码用它加密，已重新生成").arg(name, why));
            return {};
        }
        problem = QStringLiteral("密钥文件 %1 无效，无法重新生成（%2）：请确认程序文件夹可以写入，再保存一次")
                      .arg(name, failed.isEmpty() ? why : failed);
    }
    LogKeyProblem(problem);
    return {reason, problem};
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
    const KeyProblem problem = LoadKey(true, key);
    if (!problem.none())
        throw SecretStoreError(problem.advice.toStdString());
    const QByteArray message = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return kEncryptedSecretPrefix + QString::fromLatin1(out.toBase64());
}

UnsealedSecret UnsealSecret(const QString &stored)
{
    UnsealedSecret out;
    if (!IsEncryptedSecret(stored)) {
        RegisterLogSecret(stored);
        out.plain = stored;
        return out;
    }
    // Every failure is said once in the error log, with what to do.
    const auto fail = [&out](const QString &reason, const QString &advice) {
        out.reason = reason;
        out.advice = advice;
        LogKeyProblem(advice);
        return out;
    };
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kEncryptedSecretPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return fail(QStringLiteral("加密的密码已损坏"),
                    QStringLiteral("一个加密保存的密码已损坏，无法解密：请重新输入%1").arg(kTypeAgain));
    QByteArray key;
    if (const KeyProblem problem = LoadKey(false, key); !problem.none()) {
        out.otherKey = problem.missing;
        return fail(problem.reason, problem.advice);
    }
    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const qsizetype cipherLen = box.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray message(cipherLen - qsizetype(crypto_secretbox_MACBYTES), '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                              nonce + crypto_secretbox_NONCEBYTES, quint64(cipherLen), nonce,
                                              reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    out.otherKey = rc != 0;
    if (rc != 0)
        return fail(QStringLiteral("%1 不是加密时所用的密钥").arg(kSecretKeyFileName),
                    QStringLiteral("密钥文件 %1 不是加密这些密码时所用的密钥（例如来自另一台电脑），或加密的密码已损坏，"
                                   "已加密的密码无法解密：请放回原来的 %2，或重新输入%3")
                        .arg(QDir::toNativeSeparators(SecretKeyPath()), kSecretKeyFileName, kTypeAgain));
    out.plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    RegisterLogSecret(out.plain);
    return out;
}

QString DecryptSecret(const QString &stored)
{
    return UnsealSecret(stored).plain;
}

QString UnreadableSecretPrompt(const UnsealedSecret &secret)
{
    return secret.unreadable() ? QStringLiteral("无法解密：") + secret.reason : QString();
}
