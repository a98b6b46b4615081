#include "core/config/configini.h"

#include "core/paths.h"
#include "core/util/codepage.h"
#include "core/util/fileutil.h"

#include "core/util/errorlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/stat.h>

#define SI_NO_CONVERSION
#include <SimpleIni.h>

namespace {

std::recursive_mutex gWriteMutex;

QByteArray Utf8(const QString &s) { return s.toUtf8(); }

// Decodes the file's bytes: UTF-8 (with or without signature) or, when they
// are not valid UTF-8, code page 936. What is kept is always valid UTF-8: a
// file with the signature and a stray byte would otherwise be written back
// without the signature and with the byte, and read the next time as code
// page 936, every Chinese value garbled.
QByteArray ToUtf8Text(const QByteArray &raw)
{
    if (raw.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(raw.mid(3)).toUtf8();
    const QString asUtf8 = QString::fromUtf8(raw);
    if (asUtf8.toUtf8() == raw)
        return raw;
    return FromCp936(raw).toUtf8();
}

using Ini = CSimpleIniA;

std::unique_ptr<Ini> NewIni()
{
    auto ini = std::make_unique<Ini>(true /*UTF-8*/, false /*multi key*/, false /*multi line*/);
    ini->SetSpaces(false); // key=value, as the file has always been written
    return ini;
}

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
// the start); anything else gives no text and the reason.
struct LoadedConfig {
    FileState state;
    qint64 loadedAtNs = 0;
    QByteArray text; // UTF-8
    QString refusal;
    std::shared_ptr<const Ini> parsed;
};

QString RefusalText(const QString &path, const QString &why)
{
    return QStringLiteral("%1 %2，已按默认设置运行，该文件未改动").arg(QDir::toNativeSeparators(path), why);
}

std::atomic<int> gFileReads{0};

void ReadBounded(const QString &path, LoadedConfig &out)
{
    ++gFileReads;
    const BoundedFile file = ReadBoundedFile(path, kConfigIniMaxBytes);
    switch (file.status) {
    case BoundedFile::Read:
        out.text = ToUtf8Text(file.bytes);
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
    auto parsed = NewIni();
    parsed->LoadData(loaded->text.constData(), size_t(loaded->text.size()));
    loaded->parsed = std::move(parsed);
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

int IntOf(const char *v, int defaultValue)
{
    if (!v)
        return defaultValue;
    bool ok = false;
    const int n = QString::fromUtf8(v).trimmed().toInt(&ok, 10);
    return ok ? n : defaultValue;
}

} // namespace

struct ConfigIni::Impl {
    QString path;
    QString refusal;
    std::unique_ptr<Ini> ini = NewIni();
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
    d_->ini->LoadData(loaded->text.constData(), size_t(loaded->text.size()));
}

QString ConfigIni::refusal() const
{
    return d_->refusal;
}

ConfigIni::~ConfigIni() = default;

bool ConfigIni::contains(const QString &section, const QString &key) const
{
    return d_->ini->GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr) != nullptr;
}

QString ConfigIni::readText(const QString &section, const QString &key, const QString &defaultValue) const
{
    const char *v = d_->ini->GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr);
    return v ? QString::fromUtf8(v) : defaultValue;
}

int ConfigIni::readInt(const QString &section, const QString &key, int defaultValue) const
{
    return IntOf(d_->ini->GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr), defaultValue);
}

void ConfigIni::setInt(const QString &section, const QString &key, int value)
{
    setText(section, key, QString::number(value));
}

void ConfigIni::setText(const QString &section, const QString &key, const QString &value)
{
    // Line breaks would end the value and start garbage keys.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    d_->ini->SetValue(Utf8(section).constData(), Utf8(key).constData(), Utf8(v).constData());
}

void ConfigIni::save()
{
    // A file that was not read is never replaced: its contents would be lost.
    if (!d_->refusal.isEmpty())
        throw ConfigWriteError(d_->refusal.toStdString());
    std::string out;
    if (d_->ini->Save(out) < 0)
        throw ConfigWriteError("config.ini could not be prepared");
    std::lock_guard lock(gWriteMutex);
    QSaveFile f(d_->path);
    const bool written = f.open(QIODevice::WriteOnly) && f.write(out.data(), qint64(out.size())) == qint64(out.size())
                         && CommitDurably(f);
    Forget(d_->path); // read again after a save
    if (!written)
        throw ConfigWriteError(("config.ini could not be written: " + f.errorString()).toStdString());
}

int ReadConfigInt(const QString &section, const QString &key, int defaultValue)
{
    const std::shared_ptr<const LoadedConfig> loaded = Load(ConfigIniPath());
    return IntOf(loaded->parsed->GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr), defaultValue);
}

QString ReadConfigText(const QString &section, const QString &key, const QString &defaultValue)
{
    const std::shared_ptr<const LoadedConfig> loaded = Load(ConfigIniPath());
    const char *v = loaded->parsed->GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr);
    return v ? QString::fromUtf8(v) : defaultValue;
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
    const QByteArray wanted = Utf8(prefix);
    Ini::TNamesDepend sections;
    loaded->parsed->GetAllSections(sections);
    for (const Ini::Entry &section : sections) {
        Ini::TNamesDepend keys;
        loaded->parsed->GetAllKeys(section.pItem, keys);
        for (const Ini::Entry &key : keys) {
            const char *v = loaded->parsed->GetValue(section.pItem, key.pItem, nullptr);
            if (v && std::string_view(v).starts_with(std::string_view(wanted.constData(), size_t(wanted.size()))))
                return true;
        }
    }
    return false;
}

int ConfigIniFileReads()
{
    return gFileReads.load();
}
