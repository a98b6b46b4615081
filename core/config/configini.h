#pragma once
// config.ini in the program folder: what must be known before the database
// is open or belongs to this computer (single-instance switch, SMS gateway
// type, backup, mail and FTP settings).
//
// Sections and keys are case-insensitive; values are texts; integers are
// decimal; a missing key, or an integer that does not parse, gives the
// reader's default; an integer is read as its leading number ("10 ; days"
// reads 10). A missing file reads as an empty one and is created by the
// first write. Writing changes only the lines of the keys it sets (or adds
// them): every other byte of the file stays (initext.h).
//
// Writers of every process take the file's own lock (flock) first, waiting
// at most kConfigIniLockWaitMs; under it the file is read again, the keys
// set, and the file replaced by a copy written beside it and renamed over
// it (".config.ini-XXXXXX.tmp"). So two instances of the program never lose
// each other's changes, and a kill leaves the old or the new file; a copy
// left by a killed write is removed by the next write (only names of that
// pattern, which only this program gives).
//
// The file is read once and its copy used for every key until the file
// changes (its identity, size or time; a save of the program's own reads it
// again). Only a regular file (or a link to one) of at most
// kConfigIniMaxBytes is read, opened without waiting: a FIFO, a device, a
// link to either or a larger file reads as an empty file (every key its
// default), is said once in the error log (kConfigIniLogCode) and is never
// written over (save() raises instead).
//
// The file is UTF-8; a file in code page 936 throughout (written by other
// tools) is read and written in it (initext.h). A file that cannot be read
// faithfully (a NUL byte, bytes that are no UTF-8 in a UTF-8 file) gives
// what its sound lines hold, is said once in the error log with the numbers
// of the lines left out, and is never written over (save() raises).

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class ConfigWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// gExeDir + "/config.ini".
QString ConfigIniPath();

inline constexpr qint64 kConfigIniMaxBytes = 1 << 20;
inline constexpr int kConfigIniLockWaitMs = 5000;
inline const QString kConfigIniLogCode = QStringLiteral("I_10000");

// One loaded copy of the file, for reading or editing several keys.
class ConfigIni {
public:
    explicit ConfigIni(const QString &path = ConfigIniPath());
    ~ConfigIni();
    ConfigIni(const ConfigIni &) = delete;
    ConfigIni &operator=(const ConfigIni &) = delete;

    bool contains(const QString &section, const QString &key) const;
    int readInt(const QString &section, const QString &key, int defaultValue) const;
    QString readText(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Why the file was not read (then every key gives its default) or was
    // read in part; empty when it was read whole. Then save() raises.
    QString refusal() const;

    void setInt(const QString &section, const QString &key, int value);
    void setText(const QString &section, const QString &key, const QString &value);

    // Makes the changes of setInt/setText on the file as it is now (under
    // the writers' lock) and replaces it; this copy then holds the file as
    // written. Raises ConfigWriteError when it cannot.
    void save();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Key by key on gExeDir/config.ini.
int ReadConfigInt(const QString &section, const QString &key, int defaultValue);
QString ReadConfigText(const QString &section, const QString &key, const QString &defaultValue = {});
void WriteConfigInt(const QString &section, const QString &key, int value);           // raises ConfigWriteError
void WriteConfigText(const QString &section, const QString &key, const QString &value); // raises ConfigWriteError

// How often a config.ini has been opened to be read in this process (tests).
int ConfigIniFileReads();

// Whether any value of gExeDir/config.ini begins with `prefix`.
bool ConfigIniHoldsValueStartingWith(const QString &prefix);

// Loads gExeDir/config.ini, lets `edit` change it and saves it, all while
// holding the writers' lock, so that no other writer's change is lost.
// Raises ConfigWriteError when the file cannot be written.
void UpdateConfig(const std::function<void(ConfigIni &)> &edit);
