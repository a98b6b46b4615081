/*
 * Interposes fsync, fdatasync, rename, renameat, renameat2 and linkat in this binary. While
 * gRecording is set, each call is logged with absolute paths into gEvents under gMutex, then
 * passed on to the next definition dlsym finds. The FileSyncRecording constructor clears the log
 * and starts recording; the destructor stops it and drops any injected folder-sync error. events()
 * copies the log into Qt types, and undurableRenames() searches that copy for renames that lack a
 * sync of their source before them or a sync of the target's folder after them.
 */
#include "filesyncs.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Held as std::string and turned into QString only in events().
struct RawEvent {
    FileSyncEvent::Kind kind;
    std::string path;
    std::string source;
};

// Read without the mutex by every interposed call, so it is atomic.
std::atomic<bool> gRecording{false};
std::atomic<int> gFolderSyncError{0}; // a folder's sync fails with it (0: none)

// Whether `fd` is a folder.
bool IsFolder(int fd)
{
    struct stat st {};
    // A failed fstat counts as not a folder, so the injected error is not applied.
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
std::mutex gMutex;
std::vector<RawEvent> gEvents;

std::string FdPath(int fd)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // readlink does not end the name with a NUL, so its length n is used. A failure or an empty
    // result gives "".
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The absolute name of a path whose last part may not exist (yet or any more);
// for "/proc/self/fd/<n>" (an unnamed file given a name) the file it stands for.
std::string FullName(int dirfd, const char *path)
{
    std::string p = path;
    // The prefix is 14 characters, so atoi reads the descriptor number: "/proc/self/fd/7" becomes
    // FdPath(7).
    if (p.rfind("/proc/self/fd/", 0) == 0)
        return FdPath(std::atoi(p.c_str() + 14));
    // A relative path is joined to the cwd, or to dirfd's path. If getcwd fails the base is empty
    // and "x" becomes "/x".
    if (p.empty() || p[0] != '/') {
        std::string base;
        if (dirfd == AT_FDCWD) {
            char cwd[PATH_MAX];
            base = ::getcwd(cwd, sizeof cwd) ? cwd : "";
        } else {
            base = FdPath(dirfd);
        }
        p = base + "/" + p;
    }
    // Only the folder part goes through realpath, since the last part may be missing. Example:
    // "/tmp/../x" resolves "/tmp/.." to "/", which becomes "", giving "/x". If realpath fails, the
    // unresolved folder is kept.
    const size_t slash = p.rfind('/');
    const std::string folder = slash == 0 ? "/" : p.substr(0, slash);
    char real[PATH_MAX];
    const std::string resolved = ::realpath(folder.c_str(), real) ? std::string(real) : folder;
    return (resolved == "/" ? "" : resolved) + p.substr(slash);
}

void Record(FileSyncEvent::Kind kind, std::string path, std::string source = {})
{
    std::lock_guard<std::mutex> lock(gMutex);
    gEvents.push_back({kind, std::move(path), std::move(source)});
}

// Runs a rename (or link) and records it when it succeeded; the names are
// taken before, while the source still exists.
template <typename Call>
int Renamed(const std::string &source, const std::string &target, Call call)
{
    const int r = call();
    if (r == 0)
        Record(FileSyncEvent::Rename, target, source);
    return r;
}

template <typename F>
F Next(const char *name)
{
    // RTLD_NEXT skips this object, so the C library's definition is found rather than this one.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fsync(int fd)
{
    // The static is resolved once, on the first call, and reused after that.
    static auto next = Next<int (*)(int)>("fsync");
    if (gRecording)
        Record(FileSyncEvent::Sync, FdPath(fd));
    // The sync is logged before the injected failure, so failed folder syncs still appear as Sync
    // events. fdatasync never fails this way.
    if (const int error = gFolderSyncError.load(); gRecording && error != 0 && IsFolder(fd)) {
        errno = error;
        return -1;
    }
    return next(fd);
}

int fdatasync(int fd)
{
    static auto next = Next<int (*)(int)>("fdatasync");
    if (gRecording)
        Record(FileSyncEvent::Sync, FdPath(fd));
    return next(fd);
}

int rename(const char *from, const char *to) noexcept
{
    static auto next = Next<int (*)(const char *, const char *)>("rename");
    if (!gRecording)
        return next(from, to);
    // Both FullName calls run as arguments, before the rename, while the source name still exists.
    return Renamed(FullName(AT_FDCWD, from), FullName(AT_FDCWD, to), [&] { return next(from, to); });
}

int renameat(int fromfd, const char *from, int tofd, const char *to) noexcept
{
    static auto next = Next<int (*)(int, const char *, int, const char *)>("renameat");
    if (!gRecording)
        return next(fromfd, from, tofd, to);
    return Renamed(FullName(fromfd, from), FullName(tofd, to), [&] { return next(fromfd, from, tofd, to); });
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags) noexcept
{
    static auto next = Next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    if (!gRecording)
        return next(fromfd, from, tofd, to, flags);
    return Renamed(FullName(fromfd, from), FullName(tofd, to), [&] { return next(fromfd, from, tofd, to, flags); });
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags) noexcept
{
    static auto next = Next<int (*)(int, const char *, int, const char *, int)>("linkat");
    if (!gRecording)
        return next(fromfd, from, tofd, to, flags);
    return Renamed(FullName(fromfd, from), FullName(tofd, to), [&] { return next(fromfd, from, tofd, to, flags); });
}

} // extern "C"

FileSyncRecording::FileSyncRecording()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Clearing happens before recording starts, so events from an earlier recording are dropped.
    gEvents.clear();
    gRecording = true;
}

FileSyncRecording::~FileSyncRecording()
{
    // The log is kept after this, so it stays readable until the next constructor clears it.
    gRecording = false;
    gFolderSyncError = 0;
}

void FileSyncRecording::failFolderSyncs(int error)
{
    gFolderSyncError = error;
}

QList<FileSyncEvent> FileSyncRecording::events() const
{
    std::lock_guard<std::mutex> lock(gMutex);
    QList<FileSyncEvent> out;
    for (const RawEvent &e : gEvents)
        out.append({e.kind, QString::fromStdString(e.path), QString::fromStdString(e.source)});
    return out;
}

QStringList FileSyncRecording::undurableRenames(const QString &folder) const
{
    const QString root = QFileInfo(folder).canonicalFilePath() + u'/';
    const QList<FileSyncEvent> all = events();
    QStringList faults;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const FileSyncEvent &e = all[i];
        if (e.kind != FileSyncEvent::Rename || !e.path.startsWith(root))
            continue;
        // a name that is renamed away again later is a step on the way, not
        // the name the data is found under
        bool intermediate = false;
        // For renames a→b then b→c, b is skipped and only c is checked.
        for (qsizetype j = i + 1; j < all.size() && !intermediate; ++j)
            intermediate = all[j].kind == FileSyncEvent::Rename && all[j].source == e.path;
        if (intermediate)
            continue;
        bool sourceSynced = false;
        // Only syncs logged before this rename count, matched by exact path.
        for (qsizetype j = 0; j < i && !sourceSynced; ++j)
            sourceSynced = all[j].kind == FileSyncEvent::Sync && all[j].path == e.source;
        const QString targetFolder = QFileInfo(e.path).path();
        bool folderSynced = false;
        // The target's folder sync must come after the rename.
        for (qsizetype j = i + 1; j < all.size() && !folderSynced; ++j)
            folderSynced = all[j].kind == FileSyncEvent::Sync && all[j].path == targetFolder;
        // Produces a line like "t.tmp -> t: folder not synced after it".
        if (!sourceSynced || !folderSynced)
            faults << QStringLiteral("%1 -> %2:%3%4")
                          .arg(e.source.mid(root.size()), e.path.mid(root.size()),
                               sourceSynced ? QString() : QStringLiteral(" new file not synced before the rename"),
                               folderSynced ? QString() : QStringLiteral(" folder not synced after it"));
    }
    return faults;
}
