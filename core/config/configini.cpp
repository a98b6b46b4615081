#include "core/config/configini.h"

#include "core/paths.h"
#include "core/config/initext.h"
#include "core/util/fileutil.h"

#include "core/util/errorlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace {

std::recursive_mutex gWriteMutex;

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

int IntOf(const std::optional<QString> &v, int defaultValue)
{
    if (!v)
        return defaultValue;
    bool ok = false;
    const int n = v->trimmed().toInt(&ok, 10);
    return ok ? n : defaultValue;
}

} // namespace

struct ConfigIni::Impl {
    QString path;
    QString refusal;
    IniText ini;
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
}

void ConfigIni::save()
{
    // A file that was not read, or read in part, is never replaced: what
    // was not read would be lost.
    if (!d_->refusal.isEmpty())
        throw ConfigWriteError(d_->refusal.toStdString());
    const QByteArray out = d_->ini.bytes();
    std::lock_guard lock(gWriteMutex);
    QSaveFile f(d_->path);
    const bool written = f.open(QIODevice::WriteOnly) && f.write(out) == out.size() && CommitDurably(f);
    Forget(d_->path); // read again after a save
    if (!written)
        throw ConfigWriteError(("config.ini could not be written: " + f.errorString()).toStdString());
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
    std::lock_guard lock(gWriteMutex);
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
