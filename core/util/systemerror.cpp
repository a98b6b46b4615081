/*
 * Turns error numbers from three sources into short Chinese texts for the operator: errno values,
 * libzip error codes and SQLite result codes. Each source has one switch with a numbered fallback
 * for codes it does not list. ZipErrorText reuses SystemErrorText to add the system's reason to
 * libzip codes that carry an errno. DatabaseErrorText and IsStorageFailure first reduce an SQLite
 * code to its primary code, so an extended code is judged by its family. No function keeps state.
 */
#include "core/util/systemerror.h"

#include <sqlite3.h>
#include <zip.h>

#include <cerrno>

// Several errno values share one message where the operator would act the same way: ENOSPC and
// EDQUOT both read as a full disk, and EACCES and EPERM both read as missing permission.
QString SystemErrorText(int error)
{
    switch (error) {
    // Zero is no error number, so it reads as an unknown error instead of falling to the numbered
    // default.
    case 0: return QStringLiteral("未知错误");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case EFBIG: return QStringLiteral("文件超过了系统允许的大小");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR: return QStringLiteral("路径中的某一级不是文件夹");
    case EISDIR: return QStringLiteral("它是文件夹");
    case EEXIST: return QStringLiteral("文件已存在");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    case ELOOP: return QStringLiteral("符号链接层数过多");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    case ENOMEM: return QStringLiteral("内存不足");
    case EIO: return QStringLiteral("磁盘读写出错");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正被占用");
    case EAGAIN: return QStringLiteral("资源暂时不可用");
    case EINVAL: return QStringLiteral("参数无效");
    case EXDEV: return QStringLiteral("不能跨磁盘移动");
    case ENXIO:
    case ENODEV: return QStringLiteral("设备不存在");
    case EOVERFLOW: return QStringLiteral("文件太大，无法处理");
    case ESPIPE: return QStringLiteral("文件不能随机读取");
    case ENOTEMPTY: return QStringLiteral("文件夹不是空的");
    case EINTR: return QStringLiteral("操作被中断");
    case ETIMEDOUT: return QStringLiteral("操作超时");
    case ESTALE: return QStringLiteral("网络文件已失效");
    // An unlisted value keeps its number so it can still be looked up: 9999 gives "系统错误 9999".
    default: return QStringLiteral("系统错误 %1").arg(error);
    }
}

QString ZipErrorText(int zipCode, int systemCode)
{
    // what the system said, for the codes whose second number is an errno
    const auto withSystem = [systemCode](const QString &what) {
        // With no errno the bare text is returned; otherwise the system's reason follows in
        // full-width brackets, so ZipErrorText(ZIP_ER_READ, EIO) gives "读取失败（磁盘读写出错）".
        return systemCode == 0 ? what : what + QStringLiteral("（") + SystemErrorText(systemCode) + QStringLiteral("）");
    };
    switch (zipCode) {
    case ZIP_ER_OK: return QStringLiteral("没有错误");
    case ZIP_ER_MULTIDISK: return QStringLiteral("不支持分卷的压缩文件");
    case ZIP_ER_RENAME: return withSystem(QStringLiteral("临时文件改名失败"));
    case ZIP_ER_CLOSE: return withSystem(QStringLiteral("压缩文件关闭失败"));
    case ZIP_ER_SEEK: return withSystem(QStringLiteral("定位失败"));
    case ZIP_ER_READ: return withSystem(QStringLiteral("读取失败"));
    case ZIP_ER_WRITE: return withSystem(QStringLiteral("写入失败"));
    case ZIP_ER_CRC: return QStringLiteral("校验值不符，内容已损坏");
    case ZIP_ER_ZIPCLOSED: return QStringLiteral("压缩文件已关闭");
    case ZIP_ER_NOENT: return QStringLiteral("压缩文件中没有该条目");
    case ZIP_ER_EXISTS: return QStringLiteral("压缩文件中有同名的条目");
    case ZIP_ER_OPEN: return withSystem(QStringLiteral("无法打开文件"));
    case ZIP_ER_TMPOPEN: return withSystem(QStringLiteral("无法创建临时文件"));
    // The second number of ZIP_ER_ZLIB is zlib's code, not an errno, so it is not passed to
    // withSystem; every code that reads without withSystem ignores systemCode.
    case ZIP_ER_ZLIB: return QStringLiteral("解压出错，数据已损坏");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    case ZIP_ER_CHANGED: return QStringLiteral("条目已被改动");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("不支持的压缩方式");
    case ZIP_ER_EOF: return QStringLiteral("文件意外结束，已损坏或不完整");
    case ZIP_ER_INVAL: return QStringLiteral("参数无效");
    case ZIP_ER_NOZIP: return QStringLiteral("不是有效的压缩文件");
    case ZIP_ER_INTERNAL: return QStringLiteral("压缩库内部错误");
    case ZIP_ER_INCONS: return QStringLiteral("压缩文件的结构前后不一致，已损坏");
    case ZIP_ER_REMOVE: return withSystem(QStringLiteral("无法删除文件"));
    case ZIP_ER_DELETED: return QStringLiteral("条目已被删除");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("不支持的加密方式");
    case ZIP_ER_RDONLY: return QStringLiteral("压缩文件是只读的");
    case ZIP_ER_NOPASSWD: return QStringLiteral("已加密，需要密码（备份文件从不加密）");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("密码错误");
    case ZIP_ER_OPNOTSUPP: return QStringLiteral("不支持的操作");
    case ZIP_ER_INUSE: return QStringLiteral("资源正被使用");
    case ZIP_ER_TELL: return withSystem(QStringLiteral("无法取得读写位置"));
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("压缩数据无效，已损坏");
    case ZIP_ER_CANCELLED: return QStringLiteral("操作已取消");
    // An unknown libzip code shows its own number and drops systemCode.
    default: return QStringLiteral("压缩库错误 %1").arg(zipCode);
    }
}

QString DatabaseErrorText(int resultCode)
{
    // The low eight bits of an SQLite result code are its primary code, so an extended code such
    // as SQLITE_IOERR_WRITE (778) masks to SQLITE_IOERR (10) and shares its text.
    switch (resultCode & 0xFF) {
    case SQLITE_OK: return QStringLiteral("没有错误");
    case SQLITE_FULL: return QStringLiteral("磁盘空间不足");
    case SQLITE_IOERR: return QStringLiteral("磁盘读写出错");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("数据库正被其他程序或操作使用");
    case SQLITE_READONLY: return QStringLiteral("数据库文件是只读的");
    case SQLITE_CANTOPEN: return QStringLiteral("无法打开数据库文件");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("数据库文件已损坏或不是数据库");
    case SQLITE_NOMEM: return QStringLiteral("内存不足");
    case SQLITE_INTERRUPT: return QStringLiteral("操作被中断");
    case SQLITE_PERM:
    case SQLITE_AUTH: return QStringLiteral("没有权限");
    case SQLITE_TOOBIG: return QStringLiteral("数据太大");
    case SQLITE_PROTOCOL: return QStringLiteral("数据库加锁出错");
    case SQLITE_ABORT: return QStringLiteral("操作被取消");
    case SQLITE_CONSTRAINT: return QStringLiteral("数据违反约束");
    case SQLITE_SCHEMA: return QStringLiteral("数据库结构已改变");
    case SQLITE_MISMATCH: return QStringLiteral("数据类型不符");
    case SQLITE_RANGE: return QStringLiteral("参数超出范围");
    // The fallback prints the code as passed, extended bits included, not the masked primary code.
    default: return QStringLiteral("数据库错误 %1").arg(resultCode);
    }
}

bool IsStorageFailure(int resultCode)
{
    // Masked like DatabaseErrorText, so every extended I/O error counts as a storage failure;
    // SQLITE_CANTOPEN and SQLITE_BUSY do not.
    const int primary = resultCode & 0xFF;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY;
}
