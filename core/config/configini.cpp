#include "core/config/configini.h"

#include "core/paths.h"
#include "core/config/initext.h"
#include "core/util/durablewriter.h"

#include "core/util/errorlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writers of this process, one at a time (a writer may save inside its own
// UpdateConfig).
std::recursive_timed_mutex gWriteMutex;

// What identifies one state of the file without reading it.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileState &) const = default;
};

FileState StateOf(const QString &path)
{
    struct stat st {};
    FileState out;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return out;
    out.exists = true;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.size = st.st_size;
    out.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return out;
}

// The file's text, read once: only a regular file of at most
// kConfigIniMaxBytes is read (opened without waiting, so a FIFO cannot hang
// the start); anything else gives no text and the reason. A file read in
// part (see initext.h) keeps the reason too: it is never written back.
struct LoadedConfig {
    FileState state;
    qint64 loadedAtNs = 0;
    IniText text;
    QString refusal;
};

QString RefusalText(const QString &path, const QString &why)
{
    return QStringLiteral("%1 %2，已按默认设置运行，该文件未改动").arg(QDir::toNativeSeparators(path), why);
}

QString DamageText(const QString &path, const QString &damage)
{
    return QStringLiteral("%1 %2，这些行未读取（其中的设置按默认值），其余照常读取；程序不会改写该文件，"
                          "请用文本编辑器修正这些行（存为 UTF-8）或删除它们")
        .arg(QDir::toNativeSeparators(path), damage);
}

std::atomic<int> gFileReads{0};

void ReadBounded(const QString &path, LoadedConfig &out)
{
    ++gFileReads;
    const BoundedFile file = ReadBoundedFile(path, kConfigIniMaxBytes);
    switch (file.status) {
    case BoundedFile::Read:
        out.text = IniText(file.bytes);
        if (!out.text.damage().isEmpty())
            out.refusal = DamageText(path, out.text.damage());
        break;
    case BoundedFile::Missing:
        break;
    case BoundedFile::NotRegular:
        out.refusal = RefusalText(path, QStringLiteral("不是普通文件"));
        break;
    case BoundedFile::TooLarge:
        out.refusal = RefusalText(path, QStringLiteral("大于 %1 字节").arg(kConfigIniMaxBytes));
        break;
    case BoundedFile::Failed:
        out.refusal = RefusalText(path, QStringLiteral("无法打开（%1）").arg(file.error));
        break;
    }
}

qint64 NowNs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

// One file kept: the program reads only its own config.ini. A copy is used
// again while the file's identity, size and time are unchanged and the copy
// was read well after the file's last change (a change within the clock's
// granularity could otherwise go unseen).
std::mutex gCacheMutex;
QString gCachedPath;
std::shared_ptr<const LoadedConfig> gCached;

std::shared_ptr<const LoadedConfig> Load(const QString &path)
{
    constexpr qint64 kSettledNs = 2'000'000'000;
    const FileState state = StateOf(path);
    std::lock_guard lock(gCacheMutex);
    if (gCached && gCachedPath == path && gCached->state == state
        && gCached->loadedAtNs - state.modifiedNs > kSettledNs)
        return gCached;
    auto loaded = std::make_shared<LoadedConfig>();
    loaded->state = state;
    loaded->loadedAtNs = NowNs();
    if (state.exists)
        ReadBounded(path, *loaded);
    // Said once for each state of the file, not at every key.
    const bool alreadySaid = gCached && gCachedPath == path && gCached->state == state
                             && gCached->refusal == loaded->refusal;
    if (!loaded->refusal.isEmpty() && !alreadySaid)
        WriteErrorLog(0, -1, -1, kConfigIniLogCode, loaded->refusal);
    gCachedPath = path;
    gCached = loaded;
    return loaded;
}

void Forget(const QString &path)
{
    std::lock_guard lock(gCacheMutex);
    if (gCachedPath == path)
        gCached.reset();
}

// A number as the INI readers of Windows take it: after blanks, a sign and
// the digits that follow; what comes after them (a comment, a unit) is left.
// No digit, or a number beyond int, gives the default.
int IntOf(const std::optional<QString> &v, int defaultValue)
{
    if (!v)
        return defaultValue;
    const QString text = v->trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    const qsizetype digits = end;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    if (end == digits)
        return defaultValue;
    bool ok = false;
    const int n = QStringView(text).left(end).toInt(&ok, 10);
    return ok ? n : defaultValue;
}

// The file the writes replace: config.ini, or the file a link of that name
// points at (the link stays).
QString WrittenFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

// The temporary copies a write makes beside the file: a name only this
// program gives (".config.ini-XXXXXX.tmp"), so that a copy left by a write
// that was killed can be told from anybody else's file and removed.
QString TemporaryPattern(const QString &file)
{
    return QDir(QFileInfo(file).absolutePath()).filePath(u'.' + QFileInfo(file).fileName() + QStringLiteral("-XXXXXX.tmp"));
}

void RemoveLeftTemporaries(const QString &file)
{
    const QFileInfo info(file);
    const QRegularExpression own(QStringLiteral("^\\.%1-[A-Za-z0-9]{6}\\.tmp$")
                                     .arg(QRegularExpression::escape(info.fileName())));
    QDir folder(info.absolutePath());
    for (const QString &name : folder.entryList({u'.' + info.fileName() + QStringLiteral("-*.tmp")},
                                                QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st {};
        const QByteArray full = QFile::encodeName(folder.filePath(name));
        if (own.match(name).hasMatch() && ::lstat(full.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(full.constData());
    }
}

ConfigWriteError WriteFailed(const QString &file, int error)
{
    return ConfigWriteError(
        QStringLiteral("%1 无法写入（%2）：%3")
            .arg(QFileInfo(file).fileName(), QDir::toNativeSeparators(file), WriteFailureText(error))
            .toStdString());
}

// Writes `bytes` into a temporary copy beside `file` and puts it in the
// file's place through the durable writer's last step (every write checked,
// synced before the rename, the folder after it). Raises ConfigWriteError;
// the file is then as it was.
void ReplaceWhole(const QString &file, const QByteArray &bytes)
{
    QByteArray temp = QFile::encodeName(TemporaryPattern(file));
    const int fd = ::mkostemps(temp.data(), 4, O_CLOEXEC);
    if (fd < 0)
        throw WriteFailed(file, errno);
    struct stat st {};
    ::fchmod(fd, ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0644));
    const QString tempPath = QFile::decodeName(temp);
    if (const int error = WriteWhole(fd, bytes.constData(), bytes.size()); error != 0) {
        ::close(fd);
        ::unlink(temp.constData());
        throw WriteFailed(file, error);
    }
    if (const int error = FinishReplacing(fd, tempPath, file); error != 0)
        throw WriteFailed(file, error);
}

// Takes the file's lock on `fd`, waiting at most until `deadline`. The wait
// is the kernel's (a writer that lets go and writes again at once does not
// shut the others out), made in a thread of its own on a copy of the
// descriptor: a wait that passes the deadline is left to it, and it lets go
// of the lock as soon as it gets it.
bool LockWithin(int fd, std::chrono::steady_clock::time_point deadline)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return false;
    struct Wait {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false, locked = false, abandoned = false;
    };
    const auto wait = std::make_shared<Wait>();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // the same open file: its lock is ours
    if (own < 0)
        return false;
    std::thread([wait, own] {
        int rc = 0;
        while ((rc = ::flock(own, LOCK_EX)) != 0 && errno == EINTR) {
        }
        std::lock_guard lock(wait->mutex);
        if (wait->abandoned && rc == 0)
            ::flock(own, LOCK_UN);
        ::close(own);
        wait->done = true;
        wait->locked = rc == 0;
        wait->ended.notify_all();
    }).detach();
    std::unique_lock lock(wait->mutex);
    if (wait->ended.wait_until(lock, deadline, [&] { return wait->done; }))
        return wait->locked;
    wait->abandoned = true;
    return false;
}

// The writers' lock: the file's own lock (flock), held by one writer of
// any process at a time, taken within kConfigIniLockWaitMs. The file is
// replaced by a rename, so the lock taken on it is kept only when the name
// still holds that very file; otherwise it is taken again on the new one.
// Taken again by the same process while held (a save inside UpdateConfig),
// it counts. A missing file is created empty to be locked, and removed
// again when no write replaced it.
class WriterLock {
public:
    explicit WriterLock(const QString &path)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConfigIniLockWaitMs);
        if (!gWriteMutex.try_lock_until(deadline))
            throw Busy();
        path_ = path;
        Held &held = Locks()[path];
        if (held.depth++ > 0)
            return;
        try {
            take(path, held, deadline);
        } catch (...) {
            --held.depth;
            gWriteMutex.unlock();
            throw;
        }
    }
    ~WriterLock()
    {
        Held &held = Locks()[path_];
        if (--held.depth == 0) {
            // A file made only to be locked goes again when no write
            // replaced it (a failed save leaves no empty config.ini).
            struct stat now {};
            const QByteArray name = QFile::encodeName(path_);
            if (held.created && ::stat(name.constData(), &now) == 0 && now.st_dev == held.device
                && now.st_ino == held.inode && now.st_size == 0)
                ::unlink(name.constData());
            ::close(held.fd); // lets go of the lock
            held = Held{};
        }
        gWriteMutex.unlock();
    }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

private:
    struct Held {
        int fd = -1;
        int depth = 0;
        bool created = false; // the file was missing and made to be locked
        dev_t device = 0;
        ino_t inode = 0;
    };
    static QHash<QString, Held> &Locks()
    {
        static QHash<QString, Held> locks; // guarded by gWriteMutex
        return locks;
    }
    static ConfigWriteError Busy()
    {
        return ConfigWriteError(QStringLiteral("config.ini 正由本程序的另一个窗口或另一个实例写入，等待 %1 秒仍未写完，"
                                               "本次设置未保存：请稍后再保存一次")
                                    .arg(kConfigIniLockWaitMs / 1000)
                                    .toStdString());
    }

    static void take(const QString &path, Held &held, std::chrono::steady_clock::time_point deadline)
    {
        const QByteArray name = QFile::encodeName(path);
        for (;;) {
            bool created = false;
            int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0644);
                created = fd >= 0;
                if (fd < 0 && errno == EEXIST)
                    continue; // made by another writer meanwhile
            }
            if (fd < 0 && errno == EISDIR)
                throw ConfigWriteError(RefusalText(path, QStringLiteral("不是普通文件")).toStdString());
            if (fd < 0)
                throw WriteFailed(path, errno);
            struct stat locked {};
            if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
                ::close(fd);
                throw ConfigWriteError(RefusalText(path, QStringLiteral("不是普通文件")).toStdString());
            }
            if (!LockWithin(fd, deadline)) {
                ::close(fd);
                throw Busy();
            }
            struct stat now {};
            if (::stat(name.constData(), &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
                held.fd = fd;
                held.created = created;
                held.device = locked.st_dev;
                held.inode = locked.st_ino;
                return;
            }
            ::close(fd); // replaced meanwhile: the lock belongs to the new file
        }
    }

    QString path_;
};

} // namespace

struct ConfigIni::Impl {
    QString path;
    QString refusal;
    IniText ini;
    struct Edit {
        QString section, key, value;
    };
    QList<Edit> edits; // made since the copy was read, in their order
};

QString ConfigIniPath()
{
    return ExePath(QStringLiteral("config.ini"));
}

ConfigIni::ConfigIni(const QString &path) : d_(std::make_unique<Impl>())
{
    d_->path = path;
    const std::shared_ptr<const LoadedConfig> loaded = Load(path);
    d_->refusal = loaded->refusal;
    d_->ini = loaded->text;
}

QString ConfigIni::refusal() const
{
    return d_->refusal;
}

ConfigIni::~ConfigIni() = default;

bool ConfigIni::contains(const QString &section, const QString &key) const
{
    return d_->ini.value(section, key).has_value();
}

QString ConfigIni::readText(const QString &section, const QString &key, const QString &defaultValue) const
{
    return d_->ini.value(section, key).value_or(defaultValue);
}

int ConfigIni::readInt(const QString &section, const QString &key, int defaultValue) const
{
    return IntOf(d_->ini.value(section, key), defaultValue);
}

void ConfigIni::setInt(const QString &section, const QString &key, int value)
{
    setText(section, key, QString::number(value));
}

void ConfigIni::setText(const QString &section, const QString &key, const QString &value)
{
    d_->ini.set(section, key, value);
    d_->edits.append({section, key, value});
}

void ConfigIni::save()
{
    // A file that was not read, or read in part, is never replaced: what
    // was not read would be lost.
    if (!d_->refusal.isEmpty())
        throw ConfigWriteError(d_->refusal.toStdString());
    const WriterLock lock(d_->path);
    // What another writer (of this process or another) saved since the copy
    // was read stays: the edits are made again on the file as it is now.
    LoadedConfig now;
    ReadBounded(d_->path, now);
    if (!now.refusal.isEmpty()) {
        Forget(d_->path);
        throw ConfigWriteError(now.refusal.toStdString());
    }
    for (const Impl::Edit &e : std::as_const(d_->edits))
        now.text.set(e.section, e.key, e.value);
    const QString file = WrittenFile(d_->path);
    RemoveLeftTemporaries(file); // of a write that was killed
    try {
        ReplaceWhole(file, now.text.bytes());
    } catch (...) {
        Forget(d_->path);
        throw;
    }
    Forget(d_->path); // read again after a save
    d_->ini = now.text;
    d_->edits.clear();
}

int ReadConfigInt(const QString &section, const QString &key, int defaultValue)
{
    const std::shared_ptr<const LoadedConfig> loaded = Load(ConfigIniPath());
    return IntOf(loaded->text.value(section, key), defaultValue);
}

QString ReadConfigText(const QString &section, const QString &key, const QString &defaultValue)
{
    const std::shared_ptr<const LoadedConfig> loaded = Load(ConfigIniPath());
    return loaded->text.value(section, key).value_or(defaultValue);
}

void UpdateConfig(const std::function<void(ConfigIni &)> &edit)
{
    const WriterLock lock(ConfigIniPath());
    ConfigIni ini;
    edit(ini);
    ini.save();
}

void WriteConfigInt(const QString &section, const QString &key, int value)
{
    UpdateConfig([&](ConfigIni &ini) { ini.setInt(section, key, value); });
}

void WriteConfigText(const QString &section, const QString &key, const QString &value)
{
    UpdateConfig([&](ConfigIni &ini) { ini.setText(section, key, value); });
}

bool ConfigIniHoldsValueStartingWith(const QString &prefix)
{
    const std::shared_ptr<const LoadedConfig> loaded = Load(ConfigIniPath());
    return loaded->text.anyValue([&](const QString &v) { return v.startsWith(prefix); });
}

int ConfigIniFileReads()
{
    return gFileReads.load();
}
