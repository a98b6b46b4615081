#pragma once
// The end of the program's changes to its databases at the exit. Work that
// outlives the exit's wait (a tool deaf to the interruption) would otherwise
// commit while the exit backup copies the database, or after it: the backup
// would miss what the database keeps. A fence, made on the exit's worker,
// closes every database opened through SqlConnection to the other threads:
// - a commit on another thread is turned into a rollback (its statement
//   fails with kCommitsClosedText), whether of a transaction or of a single
//   statement;
// - a statement that would write is refused there before it runs, so such
//   work gives up its transaction (and the write lock) at its next
//   statement; reads, BEGIN and ROLLBACK still run;
// - the fence's own thread writes as before (the backup's log row).
// A commit the engine had already let through when the fence closed is
// still being written: waitForCommitsUnderWay waits for it.

#include <QDeadlineTimer>
#include <QString>

class CommitFence {
public:
    CommitFence();  // closes the databases to every other thread (one fence at a time)
    ~CommitFence(); // opens them again (a window test; the program has ended before)
    CommitFence(const CommitFence &) = delete;
    CommitFence &operator=(const CommitFence &) = delete;

    // Waits until no commit let through before the fence is still being
    // written; false when one still is at `deadline` (a bounded one).
    bool waitForCommitsUnderWay(QDeadlineTimer deadline);
};

// The error of a statement or commit refused by the fence.
inline const QString kCommitsClosedText = QStringLiteral("程序正在退出，此项修改未保存");

// For the connection layer (sqlconnection.cpp).
namespace commitfence {
// Whether this thread may write (no fence, or the fence's own thread).
bool WritesAllowedHere();
// The commit hook's question: false refuses the commit; true counts it as
// under way until CommitsEnded.
bool LetCommit();
void CommitsEnded(int count);
} // namespace commitfence
