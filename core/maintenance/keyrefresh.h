#pragma once
#include <QString>

#include <functional>

// The tools 刷新主键值 and 刷新首拼码, over every table of the main database
// in one transaction on a connection of their own (worker thread).
enum class KeyRefreshMode {
    TableKeys = 0, // xt_tablekey.maxkey := the largest key of each aa_/pr_/sm_/ss_/xt_ table
    NameCodes = 1, // namecode := pinyin initials of name, in every aa_ table that has both
};

// The error-log code of a failed refresh.
inline const QString kKeyRefreshLogCode = QStringLiteral("T_10001");

// Empty on success; when anything failed (nothing is changed then)
// "刷新失败！" and, on the next line, "原因：" with why, which the error log
// keeps too. The tables xt_tablekey, xt_gridcfg and aa_stafflvcfg are left out;
// the key column of a table is its name without the prefix followed by "id";
// tables without that column (or, for name codes, without name and namecode)
// are passed over.
QString RefreshKeysOrNameCodes(KeyRefreshMode mode);
QString RefreshKeysOrNameCodes(int mode);

// For tests: runs after each row the name-code refresh has written, inside
// its transaction (a slow refresh). An empty hook removes it.
void SetNameCodeRowHook(std::function<void()> hook);
