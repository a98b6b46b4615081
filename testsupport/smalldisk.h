#pragma once
// A small disk of its own for a test: a tmpfs of the given size mounted in a
// mount namespace of the calling thread (root only; the thread keeps the
// namespace, other threads do not see the disk), TMPDIR pointing at it while
// the object lives, so that fixtures made then (FixtureDb, TempProgramDir)
// live on it. Unmounted, and TMPDIR put back, by the destructor.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
public:
    explicit SmallDisk(const QString &size); // "200m", "4m"
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Empty when the disk is mounted, otherwise why not (skip the test with it).
    QString unavailable() const { return unavailable_; }
    QString path() const { return mountPoint_.path(); }
    qint64 freeBytes() const;
    // Fills the disk with a file of its own until at most `bytes` are free
    // (one block more or less); the file goes with release() or the disk.
    void fillUntilFree(qint64 bytes);
    void release();

private:
    QTemporaryDir mountPoint_;
    QString unavailable_;
    QByteArray previousTmp_;
    bool mounted_ = false;
};
