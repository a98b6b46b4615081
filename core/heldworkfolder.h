#pragma once
// A folder of one piece of work (a backup) inside a work folder (T_Zip) that
// no other instance of the program takes or empties while the work runs.
//
// Two instances on one program folder (two user sessions, two computers on
// a shared folder) may work in T_Zip at the same moment: each piece of work
// makes its own folder there, named by its process and a random part
// ("backup-<pid>-XXXXXX"), and holds it locked (flock on the folder) until
// it ends. Emptying the work folder (EmptyWorkFolder, core/programfiles.h)
// leaves a held folder alone and removes one whose holder is gone (killed).
#include <QString>

class HeldWorkFolder {
public:
    // Makes and locks a folder of its own in `workFolder` (created when
    // missing), named `prefix` + "-<pid>-XXXXXX". Raises std::runtime_error
    // with the reason when it cannot.
    HeldWorkFolder(const QString &workFolder, const QString &prefix);
    // Removes the folder with everything in it, then lets go of it.
    ~HeldWorkFolder();
    HeldWorkFolder(const HeldWorkFolder &) = delete;
    HeldWorkFolder &operator=(const HeldWorkFolder &) = delete;

    QString path() const { return path_; }
    QString filePath(const QString &name) const;

private:
    QString path_;
    int fd_ = -1;
};

// Whether `name` is the name of such a folder ("<prefix>-<pid>-XXXXXX").
bool IsHeldWorkFolderName(const QString &name);

// Removes the folder at `path` (one of IsHeldWorkFolderName) with all it
// holds when no work holds it, under its lock; true when it is gone.
bool RemoveWorkFolderIfNotHeld(const QString &path);
