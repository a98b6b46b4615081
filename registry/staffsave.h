#pragma once
#include "core/save/changeset.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class MemTable;

// The save of one employee (aa_staff) with the rights rows
// (xt_authoritydetail) granted and revoked in the staff editor, as one change
// set for the save engine: master data of kind 201, numbered by scheme 3 when
// the employee number is empty, the number tested for duplicates. The login
// password is never part of it.

inline constexpr int kStaffNumberingScheme = 3;
// The right that lets a non-administrator change rights and the
// administrator flag.
inline const QString kRightsSettingRight = QStringLiteral("0102603");

// One column of the employee as the editor shows it now and as it was
// loaded (null for a new employee). Texts are texts; dates "yyyy-mm-dd" or
// null; flags 0 or 1.
struct StaffField {
    enum Kind { Text, Date, Flag };
    QString column;
    Kind kind = Text;
    QVariant value;
    QVariant loaded;
    bool changed() const;
};

struct StaffSaveRequest {
    bool update = false;       // an existing employee (保存退出 of an edit)
    qint64 staffId = 0;        // its key
    QString code;              // the employee number as typed ("": numbered by the engine)
    QString loadedCode;        // the number as loaded
    QList<StaffField> fields;  // every written column but tablecode, gly_flag and the stamps
    bool administratorFlag = false;      // 管理员标志 as ticked
    bool loadedAdministratorFlag = false;
    // The operator may change rights and the administrator flag (an
    // administrator, or right 0102603): otherwise neither is sent.
    bool mayChangeRights = false;
    QString operatorName;
    QDateTime now;
};

// The change set of the request. The rights rows go with it from the
// pending changes of `rights` (the employee's xt_authoritydetail rows with
// cached updates; see RightsMarks::ApplyRightChanges) when the operator may
// change rights and `rights` is given.
//
// Insert: the non-empty texts and dates, every flag (the administrator flag
// 0 when the operator may not set it), startdate, updatetime and updateop;
// the number is tested for duplicates (also an empty one).
// Update: only the changed columns (the number among them), then updatetime
// and updateop; the number is tested only when it changed.
ChangeSet BuildStaffChangeSet(const StaffSaveRequest &request, const MemTable *rights);

// The operator's right to change rights and the administrator flag.
bool MayChangeRights();

// An employee's row (every column of aa_staff), read back after a save, and
// an employee's right rows (xt_authoritydetail, by module code). A failed
// read leaves the table closed (logged). Database work: a window calls them
// on a worker.
void ReadSavedStaff(MemTable &saved, qint64 staffId);
void LoadStaffRights(MemTable &rights, qint64 staffId);
