#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The ways an office's secret.key goes wrong (a disk fault, a lost file, a
// restore from another computer), and what the program says of each.
enum class BrokenKey { Missing, Empty, Truncated, Folder, Fifo, Another };

struct BrokenKeyCase {
    BrokenKey kind;
    const char *what;   // for the test's trace
    const char *reason; // the reason a sealed password gives (after "无法解密：")
};

// The six of them.
const QList<BrokenKeyCase> &BrokenKeys();

// Breaks `folder`/secret.key in the given way, keeping the right key's bytes
// to put back (restore(), or the destructor).
class KeyBreaker {
public:
    KeyBreaker(const QString &folder, BrokenKey kind);
    ~KeyBreaker();
    KeyBreaker(const KeyBreaker &) = delete;
    KeyBreaker &operator=(const KeyBreaker &) = delete;

    bool ok() const { return ok_; }
    // The right key in its place again, mode 0600.
    void restore();

private:
    void clear();
    QString path_;
    QByteArray key_;
    bool ok_ = false;
    bool restored_ = false;
};
