#pragma once
#include <QString>

#include <stdexcept>

// A failed database call. what() is the engine's message (UTF-8); sql() the
// statement with its "?" placeholders (never the bound values).
class SqlError : public std::runtime_error {
public:
    SqlError(const QString &message, const QString &sql = {}, int code = 0)
        : std::runtime_error(message.toStdString()), message_(message), sql_(sql), code_(code)
    {
    }
    QString message() const { return message_; }
    QString sql() const { return sql_; }
    int code() const { return code_; }

private:
    QString message_;
    QString sql_;
    int code_;
};

// Text of any exception for messages and the error log.
QString ExceptionText(const std::exception &e);

// A database error of a disk that cannot take a write (full, failing,
// read-only: IsStorageFailure) in the clerk's words (DatabaseErrorText:
// "磁盘空间不足", where the engine says "disk I/O error"); empty for any
// other failure.
QString StorageFailureText(const std::exception &e);

// Whether the failure is the database held by another writer past the busy
// wait (SQLITE_BUSY, SQLITE_LOCKED): a later try may succeed.
bool HeldByAnotherWriter(const std::exception &e);
