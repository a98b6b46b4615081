#pragma once
#include <QString>

// 压缩数据: rebuilds the main database in place, dropping the space of deleted
// rows. Idle pooled connections are closed first and the pool is set up
// again afterwards. "压缩成功！", or "压缩失败！" with the data unchanged (for
// example while another connection holds a write transaction for longer
// than the short wait). In place, so no rename can lose the database and no
// connection of another thread is left on an unlinked file; a kill at any
// moment leaves the old or the compacted database.
QString CompactMainDatabase();
