#pragma once
#include <QString>

// The one table that turns the error numbers of the system and of the
// libraries underneath (errno, libzip, SQLite) into the operator's words:
// "磁盘空间不足", "文件名太长", "文件或文件夹不存在", … Every message a clerk
// reads that carries such an error goes through it; a number the table does
// not know reads "系统错误 <n>" (or "压缩库错误 <n>", "数据库错误 <n>").

// errno.
QString SystemErrorText(int error);

// A libzip error: its code (ZIP_ER_*) and, for the codes that carry one,
// the system's errno or zlib's code ("读取失败（磁盘读写出错）").
QString ZipErrorText(int zipCode, int systemCode = 0);

// An SQLite result code (primary or extended): "磁盘空间不足" for
// SQLITE_FULL, "数据库正被其他程序使用" for SQLITE_BUSY, …
QString DatabaseErrorText(int resultCode);

// Whether an SQLite result code says that the disk could not take a write:
// full (SQLITE_FULL, and the I/O errors of a full disk, which the
// connection reports as SQLITE_FULL), failing (SQLITE_IOERR) or read-only.
bool IsStorageFailure(int resultCode);
