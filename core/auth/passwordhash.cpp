/*
 * Hashes and verifies operator passwords with libsodium's Argon2id string form. Each hashing or
 * verifying call first makes sure libsodium is initialised, and a test switch lowers the hashing
 * cost.
 */
#include "core/auth/passwordhash.h"

#include <atomic>
#include <sodium.h>
#include <stdexcept>

namespace {

std::atomic<bool> gMinimumCost{false};

} // namespace

void RequireSodium()
{
    // The static is initialised once, even across threads; a failed initialisation is remembered,
    // so every later call raises.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium cannot be initialised");
}

void UseMinimumPasswordCostForTests(bool on)
{
    gMinimumCost = on;
}

bool IsPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

QString HashPassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral(""); // stored as '', never NULL
    RequireSodium();
    QByteArray utf8 = password.toUtf8();
    // The switch is read once, so the operation and memory limits always come from the same
    // setting.
    const bool minimum = gMinimumCost;
    const unsigned long long ops =
        minimum ? crypto_pwhash_argon2id_OPSLIMIT_MIN : crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
    const size_t mem = minimum ? crypto_pwhash_argon2id_MEMLIMIT_MIN : crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_argon2id_str(out, utf8.constData(), size_t(utf8.size()), ops, mem);
    // The UTF-8 copy of the password is wiped before the result is checked, so it is cleared on
    // failure too.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        throw std::runtime_error("the password hash cannot be made");
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString &stored, const QString &typed)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    // A value without the Argon2id prefix, such as text typed into the column by hand, matches no
    // entry.
    if (!IsPasswordHash(stored))
        return false;
    RequireSodium();
    const QByteArray hash = stored.toLatin1();
    QByteArray utf8 = typed.toUtf8();
    const bool ok = crypto_pwhash_argon2id_str_verify(hash.constData(), utf8.constData(), size_t(utf8.size())) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok;
}
