#include "core/config/configini.h"

#include "core/paths.h"
#include "core/util/codepage.h"
#include "core/util/fileutil.h"

#include <QFile>
#include <QSaveFile>
#include <mutex>
#include <string>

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

} // namespace

struct ConfigIni::Impl {
    QString path;
    CSimpleIniA ini{true /*UTF-8*/, false /*multi key*/, false /*multi line*/};
};

QString ConfigIniPath()
{
    return ExePath(QStringLiteral("config.ini"));
}

ConfigIni::ConfigIni(const QString &path) : d_(std::make_unique<Impl>())
{
    d_->path = path;
    d_->ini.SetSpaces(false); // key=value, as the file has always been written
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray text = ToUtf8Text(f.readAll());
        d_->ini.LoadData(text.constData(), size_t(text.size()));
    }
}

ConfigIni::~ConfigIni() = default;

bool ConfigIni::contains(const QString &section, const QString &key) const
{
    return d_->ini.GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr) != nullptr;
}

QString ConfigIni::readText(const QString &section, const QString &key, const QString &defaultValue) const
{
    const char *v = d_->ini.GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr);
    return v ? QString::fromUtf8(v) : defaultValue;
}

int ConfigIni::readInt(const QString &section, const QString &key, int defaultValue) const
{
    const char *v = d_->ini.GetValue(Utf8(section).constData(), Utf8(key).constData(), nullptr);
    if (!v)
        return defaultValue;
    bool ok = false;
    const int n = QString::fromUtf8(v).trimmed().toInt(&ok, 10);
    return ok ? n : defaultValue;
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
    d_->ini.SetValue(Utf8(section).constData(), Utf8(key).constData(), Utf8(v).constData());
}

void ConfigIni::save()
{
    std::string out;
    if (d_->ini.Save(out) < 0)
        throw ConfigWriteError("config.ini could not be prepared");
    std::lock_guard lock(gWriteMutex);
    QSaveFile f(d_->path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out.data(), qint64(out.size())) != qint64(out.size()) || !CommitDurably(f))
        throw ConfigWriteError(("config.ini could not be written: " + f.errorString()).toStdString());
}

int ReadConfigInt(const QString &section, const QString &key, int defaultValue)
{
    return ConfigIni().readInt(section, key, defaultValue);
}

QString ReadConfigText(const QString &section, const QString &key, const QString &defaultValue)
{
    return ConfigIni().readText(section, key, defaultValue);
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
