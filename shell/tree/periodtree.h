#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidget;

// The period tree of the log and query windows: the root "全部" with the
// children "今日", "昨日", "本周", "上周", "本月", "上月", "今年", "去年", fully
// expanded, read-only. Each word gives its date range through
// QuickFilterCondition; the root gives none.
inline const QStringList kPeriodWords{QStringLiteral("今日"), QStringLiteral("昨日"), QStringLiteral("本周"),
                                      QStringLiteral("上周"), QStringLiteral("本月"), QStringLiteral("上月"),
                                      QStringLiteral("今年"), QStringLiteral("去年")};
inline const QString kPeriodRootText = QStringLiteral("全部");

// Fills the tree (emptied first), with `extraWords` after the periods (the
// receipt query's "已作废"), and selects `selected` (a word of the tree; the
// root when it is not one).
void FillPeriodTree(QTreeWidget *tree, const QString &selected = QStringLiteral("今日"),
                    const QStringList &extraWords = {});

// The selected word; empty for the root or no selection.
QString SelectedPeriod(const QTreeWidget *tree);

// A list that follows a period tree (the log windows): the tree is filled
// with 今日 selected, every load adds periodCondition(the selected word, ""
// for 全部) to the setup's own filter, and a click on a node loads the first
// page again, dropping a search (the search box keeps its text). Call it on
// the setup before ListController::setUp.
struct ListSetup;
struct SqlCondition;
class ListController;
void FollowPeriodTree(QTreeWidget *tree, ListController &list, ListSetup &setup,
                      std::function<SqlCondition(const QString &period)> periodCondition,
                      const QStringList &extraWords = {});
