#pragma once
// Category trees: charge-item categories (aa_chargeitemtype) and house
// categories (aa_housetype), two tables of one layout: key, name, namecode,
// parentid (-1 at the top level), tablecode (the operator's code) and
// levelcode (the node's place in the tree).
//
// A level code is a chain of two-character groups, one per level, each
// character from "0123456789abcdefghijklmnopqrstuvwxyz"; a node's code
// begins with its parent's. The group is the node's place among its
// siblings in base 36: the first child gets "01", so a parent holds at most
// 1295 children ("01" to "zz"). Codes are issued once and never change: the
// greatest code among the siblings is the last one issued (the column
// compares NOCASE, under which digits rank before letters), and "P%"
// selects the node P with all its descendants.

#include <QString>

#include <optional>

class MemTable;

inline const QString kCategoryNodeOverflowText = QStringLiteral("节点溢出！");
inline const QString kCategoryCodeInUseText = QStringLiteral("编号重复，请重新输入！");
inline const QString kCategoryParentGoneText =
    QStringLiteral("您所选择的隶属于(父项)已被其他用户删除，请重新选择！");

// The level code after `greatestSibling` under the parent `parentCode`:
// parentCode + "01" when there is no sibling yet (empty), else the parent's
// code followed by the sibling's last group counted up by one ("09" → "0a",
// "0z" → "10"). Nothing when the last group is "zz" (the parent is full).
// A group with a character outside the alphabet throws std::invalid_argument.
std::optional<QString> NextLevelCode(const QString &parentCode, const QString &greatestSibling);

// A new node.
struct NewCategoryNode {
    QString table;    // aa_chargeitemtype or aa_housetype (from code)
    QString keyField; // chargeitemtypeid or housetypeid (from code)
    QString name;
    int parentId = -1; // -1: the top level
    QString code;      // as typed; empty: the level code becomes the code
};

// Writes a new node in one BEGIN IMMEDIATE transaction: the level code from
// the siblings present, the duplicate check of a typed code, the check that
// the parent still exists, and the insert with a key from xt_tablekey (so
// two operators adding under one parent at once never get the same level
// code). Answers "" or the text to show: kCategoryNodeOverflowText,
// kCategoryCodeInUseText, kCategoryParentGoneText or "保存失败！"; nothing is
// written then.
QString InsertCategoryNode(const NewCategoryNode &node);

// A change of a node's name and code (never of its place).
struct CategoryNodeChange {
    QString table;
    QString keyField;
    int nodeId = 0;
    QString name;
    QString code;
    QString loadedName; // as shown before the change
    QString loadedCode;
};

// Nothing to write: name and code as loaded.
bool IsUnchanged(const CategoryNodeChange &change);

// Writes the change through UpdateRecord: the name (with its namecode) only
// when it differs from the loaded one, the code always; a changed code that
// another node carries answers "保存失败！该资料已存在！", a node deleted
// meanwhile "保存失败！该资料不存在！".
QString UpdateCategoryNode(const CategoryNodeChange &change);

// Every node of a category table (all columns), by code: what the tree
// window builds its tree from. A failed read leaves `rows` closed (logged).
// Database work: call it on a worker.
void LoadCategoryRows(MemTable &rows, const QString &table);

// Deletes one node (its key column `keyField` = nodeId) or, with
// DeleteAllCategoryNodes, every node of the table, through DeleteRecords.
// Answers "" or the text to show. Database work: call them on a worker.
QString DeleteCategoryNode(const QString &table, const QString &keyField, int nodeId);
QString DeleteAllCategoryNodes(const QString &table);

// The rights of a category table and the menu path its refusals name. A
// table that has none needs no right.
struct CategoryRights {
    QString add;    // 新增同级, 新增下级, 保存新增
    QString edit;   // 修改, 保存退出
    QString remove; // 删除, 全部删除
    QString module; // 收费分类, 房间分类
};
std::optional<CategoryRights> CategoryRightsFor(const QString &table);

enum class CategoryAction { Add, Edit, Delete };

// Whether the operator may do the action on the table.
bool MayChangeCategories(const QString &table, CategoryAction action);
// "操作被阻止！…员工目录->员工资料->" + module + "中添加【新增】权限！" and so on.
QString CategoryRefusalText(const QString &table, CategoryAction action);
