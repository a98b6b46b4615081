#pragma once
#include <QString>

// A system error number (errno) in the operator's words: "文件不存在",
// "没有权限", "磁盘空间不足" …; one the table does not hold reads
// "系统错误（代码 N）".
QString SystemErrorText(int error);
