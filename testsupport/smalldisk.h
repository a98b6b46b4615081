#pragma once
// A small disk of its own for a test: a tmpfs of the given size, TMPDIR
// pointing at it while the object lives, so that fixtures made then
// (FixtureDb, TempProgramDir) live on it. Root mounts it in a mount namespace
// of the calling thread (other threads do not see it); any other user in
// the test program's own mount namespace (EnterSmallDiskNamespace), through
// the small process that holds the mount capability there. Unmounted, and
// TMPDIR put back, by the destructor.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Called first thing in a test program's main, while it has one thread: a
// user who is not root enters a user and mount namespace of the program's own
// (as `unshare -rm` would, but keeping the user's own id), starts a small
// process there that keeps the mount capability and mounts the small disks
// on request, and drops every capability itself: the test program stands to
// the programs it starts (which may open its /proc files) as any program of
// its user does. False where the kernel refuses; SmallDisk then tells why.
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
