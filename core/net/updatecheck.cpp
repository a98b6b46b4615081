/*
 * Compares the server's update description with the running build, then verifies and launches a
 * downloaded updater. ReadUpdateReply parses the JSON reply and copies version, title and content
 * into the caller's UpdateInfo through MemberText. It turns every thrown error into one log entry
 * and UpdateCheckFailed. StartUpgrader reads the program and its signature file, checks them with
 * VerifyDetachedSignature (libsodium Ed25519), and starts the program only after that check
 * passes.
 */
#include "core/net/updatecheck.h"

#include "core/net/http.h"
#include "core/util/errorlog.h"
#include "core/util/textutil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sodium.h>

#include <cmath>
#include <stdexcept>

namespace {

QString MemberText(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw std::runtime_error(QStringLiteral("升级说明缺少“%1”一项").arg(key).toStdString());
    const QJsonValue v = it.value();
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers of this size are written without exponent or fraction, and the cast is
        // exact. So 1234567 reads "1234567" rather than a rounded form; other numbers keep 17
        // significant digits.
        if (std::trunc(d) == d && std::fabs(d) < 9e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A null member gives the empty text, which then fails the integer check when it is the
    // version.
    case QJsonValue::Null: return {};
    default: {
        const QJsonDocument d = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
        return QString::fromUtf8(d.toJson(QJsonDocument::Compact));
    }
    }
}

// 32 or 64 bytes given as Base64 or hex text.
QByteArray DecodeKeyText(const QByteArray &text, qsizetype size)
{
    const QByteArray t = text.trimmed();
    // Hex is tried only at exactly twice the byte count. fromHex skips non-hex characters, so the
    // round trip through toHex rejects any text that held one. Upper-case digits pass because the
    // text is compared lower-cased.
    if (t.size() == size * 2) {
        const QByteArray hex = QByteArray::fromHex(t);
        if (hex.size() == size && hex.toHex() == t.toLower())
            return hex;
    }
    // Otherwise strict Base64 must decode to exactly `size` bytes (a 44-character text for 32
    // bytes). Any other text gives an empty array, which the caller's size check rejects.
    const auto decoded = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == size)
        return decoded.decoded;
    return {};
}

} // namespace

UpdateCheckResult CheckForUpdate(const QString &checkUrl, int buildNo, UpdateInfo &info)
{
    return ReadUpdateReply(HttpGet(checkUrl), buildNo, info);
}

UpdateCheckResult ReadUpdateReply(const QString &reply, int buildNo, UpdateInfo &info)
{
    if (!reply.contains(QLatin1String("version")))
        return UpdateCheckFailed;
    try {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error(
                QStringLiteral("升级说明不是有效的 JSON 文档（第 %1 个字符处）").arg(error.offset).toStdString());
        if (!doc.isObject())
            throw std::runtime_error(QStringLiteral("升级说明不是 JSON 对象").toStdString());
        const QJsonObject object = doc.object();
        // Members are assigned one at a time, so a missing "title" still leaves the new version
        // stored in info.
        info.version = MemberText(object, QStringLiteral("version"));
        info.title = MemberText(object, QStringLiteral("title"));
        info.content = MemberText(object, QStringLiteral("content"));
        bool ok = false;
        // Blanks around the number are allowed; "1.5" or "12a" fail. Version "120" with buildNo
        // 119 gives UpdateNewerExists, and with 120 gives UpdateUpToDate.
        const qlonglong version = info.version.trimmed().toLongLong(&ok);
        if (!ok)
            throw std::runtime_error(
                QStringLiteral("升级说明的版本号“%1”不是整数").arg(QuotedOutsideName(info.version)).toStdString());
        return version > buildNo ? UpdateNewerExists : UpdateUpToDate;
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("U_10000"), QString::fromUtf8(e.what()));
        return UpdateCheckFailed;
    }
}

bool VerifyDetachedSignature(const QByteArray &data, const QByteArray &signature, const QString &publicKey)
{
    if (sodium_init() < 0)
        return false;
    const QByteArray key = DecodeKeyText(publicKey.toLatin1(), crypto_sign_PUBLICKEYBYTES);
    // A signature of exactly 64 raw bytes is used as it is; a signature of any other length is
    // decoded as hex or Base64 text.
    QByteArray sig = signature.size() == crypto_sign_BYTES ? signature : DecodeKeyText(signature, crypto_sign_BYTES);
    if (key.size() != crypto_sign_PUBLICKEYBYTES || sig.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
        == 0;
}

UpgraderStart StartUpgrader(const UpgraderLaunch &launch)
{
    if (launch.cancelled || launch.exePath.isEmpty() || !QFileInfo(launch.exePath).isFile())
        return UpgraderStart::NothingToStart;
    QFile exe(launch.exePath);
    QFile sig(launch.signaturePath.isEmpty() ? launch.exePath + QStringLiteral(".sig") : launch.signaturePath);
    if (!exe.open(QIODevice::ReadOnly) || !sig.open(QIODevice::ReadOnly))
        return UpgraderStart::SignatureRejected;
    const QByteArray bytes = exe.readAll();
    // At most 4096 bytes are read, which is room enough for a raw, hex or Base64 signature.
    const QByteArray signature = sig.read(4096);
    exe.close();
    if (!VerifyDetachedSignature(bytes, signature, launch.publicKey))
        return UpgraderStart::SignatureRejected;
    // The owner's execute bit is added first, and the program then runs with its own folder as
    // working directory.
    exe.setPermissions(exe.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    const QString folder = QFileInfo(launch.exePath).absolutePath();
    return QProcess::startDetached(launch.exePath, {}, folder) ? UpgraderStart::Started
                                                               : UpgraderStart::StartFailed;
}
