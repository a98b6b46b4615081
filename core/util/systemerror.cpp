#include "core/util/systemerror.h"

#include <QHash>

#include <cerrno>

QString SystemErrorText(int error)
{
    static const QHash<int, QString> texts = {
        {ENOENT, QStringLiteral("文件不存在")},
        {EACCES, QStringLiteral("没有权限")},
        {EPERM, QStringLiteral("操作不被允许")},
        {EISDIR, QStringLiteral("这是一个文件夹")},
        {ENOTDIR, QStringLiteral("路径中有一部分不是文件夹")},
        {ENAMETOOLONG, QStringLiteral("文件名太长")},
        {ELOOP, QStringLiteral("链接层次太多")},
        {EIO, QStringLiteral("磁盘读写出错")},
        {ENOSPC, QStringLiteral("磁盘空间不足")},
        {EDQUOT, QStringLiteral("磁盘配额已用完")},
        {EROFS, QStringLiteral("磁盘是只读的")},
        {EMFILE, QStringLiteral("程序打开的文件太多")},
        {ENFILE, QStringLiteral("系统打开的文件太多")},
        {ENOMEM, QStringLiteral("内存不足")},
        {EBUSY, QStringLiteral("文件正被使用")},
        {ETXTBSY, QStringLiteral("文件正被使用")},
        {EEXIST, QStringLiteral("文件已存在")},
        {EFBIG, QStringLiteral("文件超过了系统允许的大小")},
    };
    return texts.value(error, QStringLiteral("系统错误（代码 %1）").arg(error));
}
