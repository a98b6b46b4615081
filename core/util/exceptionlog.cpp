/*
 * Rethrows the exception being handled to get its std::exception message, then logs `what`
 * followed by that reason and returns the reason.
 */
#include "core/util/exceptionlog.h"

#include "core/util/errorlog.h"

#include <exception>

QString LogCurrentException(const QString &code, const QString &what)
{
    QString reason = QStringLiteral("未知错误");
    try {
        throw;
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    WriteErrorLog(0, -1, 0, code, what + reason);
    return reason;
}
