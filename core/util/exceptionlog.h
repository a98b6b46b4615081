#pragma once
#include <QString>

// Inside a catch block: writes the exception being handled to the error log
// (WriteErrorLog) as `what` followed by its message ("未知错误" for one that
// is no std::exception), and answers that message.
QString LogCurrentException(const QString &code, const QString &what);
