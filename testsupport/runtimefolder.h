#pragma once
// A runtime folder of its own (XDG_RUNTIME_DIR, where the single-instance
// lock lives) while the object lives, so that the starts a test makes meet
// neither the real program's lock nor another test's; the variable is put
// back by the destructor.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

class RuntimeFolder {
public:
    RuntimeFolder() : previous_(qgetenv("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", previous_); }
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};
