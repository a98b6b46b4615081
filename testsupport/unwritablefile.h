#pragma once
#include <QString>

// Makes a file that can still be read impossible to replace or change while
// the object lives, for root as well (the immutable attribute; for other
// users the file and its folder lose their write permission). ok() is false
// where the file system allows neither; the test should then skip.
class UnwritableFile {
public:
    explicit UnwritableFile(QString path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile &) = delete;
    UnwritableFile &operator=(const UnwritableFile &) = delete;
    bool ok() const { return ok_; }

private:
    void undo();
    QString path_;
    bool immutable_ = false;
    bool ok_ = false;
};
