#pragma once
#include <QString>

class Interruption;

// 压缩数据: rebuilds the main database in place, dropping the space of deleted
// rows. Idle pooled connections are closed first and the pool is set up
// again afterwards. "压缩成功！", or "压缩失败！" with the data unchanged and
// its reason on the next line ("原因：磁盘空间不足（…）", or that another
// connection holds a write transaction for longer than the short wait),
// which the error log keeps too (kCompactionLogCode). In place, so no rename can lose the database and no
// connection of another thread is left on an unlinked file; a kill at any
// moment leaves the old or the compacted database. `stop` (the exit) ends
// the rebuild at once: the data stays as it was, "压缩失败！", and the error
// log says so (kCompactionLogCode, kCompactionInterruptedText).
QString CompactMainDatabase(Interruption *stop = nullptr);

inline const QString kCompactionFailedText = QStringLiteral("压缩失败！");
inline const QString kCompactionLogCode = QStringLiteral("M_10000");
inline const QString kCompactionFailedLogText = QStringLiteral("压缩数据失败，数据库保持原样：");
inline const QString kCompactionInterruptedText = QStringLiteral("压缩数据因退出程序而中断，数据库保持原样");
