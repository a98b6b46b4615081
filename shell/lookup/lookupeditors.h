#pragma once
#include "shell/lookup/lookupquery.h"

#include <QString>

#include <functional>

class MemTable;
class QWidget;

// The 新增 button of a lookup opens the editor of its list so that a missing
// entry can be added without leaving the host. The editors belong to other
// subsystems; they register here at start-up, so the shell never includes a
// window library. Until an editor is registered its button opens nothing.

enum class LookupEditor {
    None,
    House,      // house and owner editor, add mode
    Staff,      // staff editor, add mode, no preset department
    ChargeItem, // charge item editor, add mode, no preset category
    Department, // department editor, add mode
    Dictionary, // dictionary item editor for the list's table
};

// What 新增 needs for a table: the editor, the right it checks and the
// refusal shown without it (no right code: no check).
struct LookupAddRule {
    LookupEditor editor = LookupEditor::None;
    QString rightCode;
    QString refusal;
};
LookupAddRule LookupAddRuleFor(LookupKind kind, const QString &table);

// What the editor is opened with.
struct LookupAddRequest {
    QString table;
    QString keyField;
    QString nameField;  // dictionary lists: "name"
    QString itemLabel;  // dictionary lists: caption and name label ("状态")
    QString listName;   // dictionary lists: "物业状态"
    QString presetName; // the lookup's search text, the new entry's name
    MemTable *listTable = nullptr; // the lookup's list; the editor may put its saved row there
    QWidget *listView = nullptr;   // the grid that shows it
};

// Creates the editor owned by `owner` in add mode, shows it modally and
// frees it.
using LookupEditorRunner = std::function<void(QWidget *owner, const LookupAddRequest &request)>;

void RegisterLookupEditor(LookupEditor editor, LookupEditorRunner runner); // an empty runner unregisters
LookupEditorRunner LookupEditorFor(LookupEditor editor);

// The whole 新增 step: without the right, the refusal in the information box
// and nothing else; with it, the registered editor. True when an editor ran.
bool RunLookupAdd(QWidget *owner, LookupKind kind, const LookupAddRequest &request);
