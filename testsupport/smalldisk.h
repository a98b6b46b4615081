#pragma once
// A small disk of its own for a test: a tmpfs of the given size mounted in a
// mount namespace of the calling thread (the thread keeps the namespace,
// other threads do not see the disk; root, or a test program that entered a
// user namespace of its own at its start, EnterSmallDiskNamespace), TMPDIR pointing at it while
// the object lives, so that fixtures made then (FixtureDb, TempProgramDir)
// live on it. Unmounted, and TMPDIR put back, by the destructor.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Called first thing in a test program's main, while it has one thread: a
// user who is not root enters a user and mount namespace of the program's own
// (as `unshare -rm` would, but keeping the user's own id and no capability
// other than mounting), so that the full-disk tests run for every user. False
// where the kernel refuses; SmallDisk then tells why.
bool EnterSmallDiskNamespace();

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
