#pragma once
#include <QString>
#include <QTemporaryDir>

// A fresh, empty program folder for one test: gExeDir points at it while the
// object lives and goes back to its previous value afterwards.
class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &relative) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};
