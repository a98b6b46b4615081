/*
 * Lists the six broken-key cases with the messages expected for each. KeyBreaker saves a folder's
 * 32-byte secret.key and replaces it with the chosen fault. It writes the saved bytes back on
 * restore() or in its destructor, and ok() tells whether the fault is in place.
 */
#include "testsupport/brokenkey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>

const QList<BrokenKeyCase> &BrokenKeys()
{
    static const QList<BrokenKeyCase> cases{
        {BrokenKey::Missing, "missing", "没有密钥文件 secret.key"},
        {BrokenKey::Empty, "empty", "密钥文件 secret.key 无效（长度为 0 字节，应为 32 字节）"},
        {BrokenKey::Truncated, "truncated", "密钥文件 secret.key 无效（长度为 16 字节，应为 32 字节）"},
        {BrokenKey::Folder, "a folder", "密钥文件 secret.key 无效（不是普通文件）"},
        {BrokenKey::Fifo, "a FIFO", "密钥文件 secret.key 无效（不是普通文件）"},
        {BrokenKey::Another, "another valid key", "secret.key 不是加密时所用的密钥"},
    };
    return cases;
}

namespace {

bool Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Owner read and write only, the mode that restore() relies on.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()
           && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

KeyBreaker::KeyBreaker(const QString &folder, BrokenKey kind) : path_(QDir(folder).filePath(QStringLiteral("secret.key")))
{
    QFile key(path_);
    // When the key cannot be read or is not 32 bytes long, nothing changes and ok_ stays false.
    // restore() checks the same length, so it then does nothing too.
    if (!key.open(QIODevice::ReadOnly))
        return;
    key_ = key.readAll();
    key.close();
    if (key_.size() != 32)
        return;
    // Each fault starts from an absent file, so Missing only has to confirm that the file is gone.
    clear();
    switch (kind) {
    case BrokenKey::Missing:
        ok_ = !QFileInfo::exists(path_);
        break;
    case BrokenKey::Empty:
        ok_ = Put(path_, {});
        break;
    case BrokenKey::Truncated:
        ok_ = Put(path_, key_.left(16));
        break;
    case BrokenKey::Folder:
        ok_ = QDir().mkpath(path_);
        break;
    case BrokenKey::Fifo:
        // The FIFO takes the key's path with owner read and write, 0600.
        ok_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
        break;
    case BrokenKey::Another: {
        QByteArray other(32, '\0');
        // Draws again until the random bytes differ from the saved key, so Another never writes
        // the right key.
        do {
            for (char &b : other)
                b = char(QRandomGenerator::global()->bounded(256));
        } while (other == key_);
        ok_ = Put(path_, other);
        break;
    }
    }
}

KeyBreaker::~KeyBreaker()
{
    restore();
}

void KeyBreaker::clear()
{
    // A Folder fault leaves a directory, which QFile::remove cannot delete.
    if (QFileInfo(path_).isDir())
        QDir(path_).removeRecursively();
    else
        QFile::remove(path_);
}

void KeyBreaker::restore()
{
    if (restored_ || key_.size() != 32)
        return;
    // The flag is set first so that the key is put back once, even when the destructor follows an
    // explicit call.
    restored_ = true;
    clear();
    Put(path_, key_);
}
