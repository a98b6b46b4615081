#pragma once
// The files the program lives on, and the rule that keeps every dialog's
// write away from them.
//
// A file the user chooses to write (a manual backup, a grid export, a
// template export, a report export) must never be one of these: writing a
// zip or a workbook over the main database, its journal, config.ini, the
// key of the stored secrets, the remembered login or the executable destroys
// the installation, and whatever is written into the work folder T_Zip is
// deleted when the next backup or restore empties it.
#include <QString>
#include <QStringList>

#include <optional>

// gExeDir/T_Zip: the work folder of backups and restores.
QString ProgramWorkFolder();

// The notes of archives being written (admin/backuptemporaries.h) in the
// work folder: this name, or this name + "-XXXXXX" (a note of its own of a
// backup that found this one held by another instance's). They outlive every
// emptying of the folder: only their writer, or the clean-up of what a
// killed backup left once their writer is gone, removes them.
inline const QString kArchiveNoteName = QStringLiteral(".archive-being-written");
// Whether `fileName` is the name of such a note.
bool IsArchiveNoteName(const QString &fileName);

// Empties `folder` (a work folder: T_Zip, or a test's), hidden entries
// included, but for the notes of archives being written at its top and the
// folders of work that runs (HeldWorkFolder, core/heldworkfolder.h: another
// instance's backup); such a folder whose holder is gone is removed.
void EmptyWorkFolder(const QString &folder);

// The files the program lives on, in the program folder: the three
// databases with their -wal, -shm and -journal files, config.ini,
// secret.key, login.token, and the running executable.
QStringList ProgramFiles();

// Whether `path` is one of the three databases or their -wal/-shm files, by
// its path or as the same file reached through another name (a link, a hard
// link). Only SQLite opens these: a descriptor of the program's own that
// closes drops every POSIX lock the process holds on the file, SQLite's
// locks included, so no reader of a file the operator chose opens them
// (ChosenFile refuses them, core/util/fileutil.h).
bool IsProgramDatabaseFile(const QString &path);

// Empty when `target` may be written; otherwise the message that refuses it
// (the target is one of ProgramFiles(), by path or as the same file reached
// through another name, or lies inside ProgramWorkFolder(), or exists and is
// no regular file: NonRegularTargetRefusal, core/util/fileutil.h). The check
// comes before anything is written.
QString ProgramFileTargetRefusal(const QString &target);

// `path` as the kernel opens it: each part looked up in turn from the root
// (a relative path from the current folder), a link replaced by its text
// where it is met (an absolute one starting anew), "." skipped and ".."
// taking the parent of the real folder reached so far, so that
// "x/sub/../f" with sub a link names f beside sub's target, not beside sub.
// The longest existing beginning is made real this way and the parts after
// the first missing one are appended as written. Nothing when the kernel
// could not resolve it: a ".." below a missing folder, a file taken for a
// folder, a folder that may not be looked into, a loop of links.
std::optional<QString> KernelPath(const QString &path);

// Empty when a device outside the program's control (a printer whose output
// is a file, set up in the print system) may write `path`; otherwise the
// program's file or folder it would write, as the clerk reads it: the path
// resolves as the kernel opens it (KernelPath; the same file under another
// name too) to one of
// ProgramFiles() or to anything inside the program folder. Unlike a
// dialog's target, a device (/dev/null) is no program file.
QString ProgramFileReachedBy(const QString &path);
