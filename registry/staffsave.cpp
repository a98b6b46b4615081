/*
 * Turns a StaffSaveRequest into one master-data change set for aa_staff, and adds the pending
 * xt_authoritydetail rows when the operator may change rights. An update sends only the columns
 * whose shown value differs from the loaded one, compared after nulls are normalised. An insert
 * sends every filled column. Both end with the update stamp and operator. The remaining functions
 * read the saved row and the rights rows back into MemTables, and check the operator's right to
 * change rights.
 */
#include "registry/staffsave.h"

#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "core/util/datetext.h"

namespace {

// A null value reads as "", so a null loaded value and an empty shown text compare equal in
// changed().
QString TextOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// A null value counts as not set. Any non-zero number counts as set, so 2 and 1 are the same flag.
bool FlagOf(const QVariant &v)
{
    return !v.isNull() && v.toInt() != 0;
}

} // namespace

// Flags are compared as booleans and everything else as text. For example, loaded null and shown
// "" is not a change, and neither is loaded 2 against shown 1.
bool StaffField::changed() const
{
    if (kind == Flag)
        return FlagOf(value) != FlagOf(loaded);
    return TextOf(value) != TextOf(loaded);
}

ChangeSet BuildStaffChangeSet(const StaffSaveRequest &r, const MemTable *rights)
{
    ChangeSet cs;
    cs.kind = ChangeSetKind::MasterData;
    cs.billFlag = BillFlag::Staff;
    cs.write = r.update ? MasterWrite::Update : MasterWrite::Insert;
    cs.table = QStringLiteral("aa_staff");
    cs.keyColumn = QStringLiteral("staffid");
    // An insert sends key 0; the row's real key is not known here.
    cs.key = r.update ? r.staffId : 0;
    cs.code = r.code;
    cs.scheme = kStaffNumberingScheme;
    const QString stamp = DateTimeText(r.now);
    const QString codeColumn = QStringLiteral("tablecode");
    const QString adminColumn = QStringLiteral("gly_flag");
    if (r.update) {
        for (const StaffField &f : r.fields) {
            if (!f.changed())
                continue;
            if (f.kind == StaffField::Flag)
                AddJsonPair(cs, f.column, FlagOf(f.value) ? 1 : 0);
            else if (f.kind == StaffField::Date && TextOf(f.value).isEmpty())
                AddJsonPair(cs, f.column, QVariant());
            else
                AddJsonPair(cs, f.column, TextOf(f.value));
        }
        // The number joins the written columns and the duplicate test only when it differs from
        // the loaded one. An unchanged number is never tested against other employees.
        if (r.code != r.loadedCode) {
            AddJsonPair(cs, codeColumn, r.code);
            cs.duplicateCheck = {{codeColumn, r.code}};
        }
        // Without the right to change rights, a ticked administrator flag is silently dropped on
        // update.
        if (r.mayChangeRights && r.administratorFlag != r.loadedAdministratorFlag)
            AddJsonPair(cs, adminColumn, r.administratorFlag ? 1 : 0);
    } else {
        for (const StaffField &f : r.fields) {
            if (f.kind == StaffField::Flag)
                AddJsonPair(cs, f.column, FlagOf(f.value) ? 1 : 0);
            else if (!TextOf(f.value).isEmpty())
                AddJsonPair(cs, f.column, TextOf(f.value));
        }
        // && binds tighter than ?:, so this writes 1 only when the operator may change rights and
        // the flag is ticked, and 0 in every other case.
        AddJsonPair(cs, adminColumn, r.mayChangeRights && r.administratorFlag ? 1 : 0);
        AddJsonPair(cs, QStringLiteral("startdate"), DateText(r.now.date()));
        // Every insert is tested for a duplicate number, including an empty one that the engine
        // will number by scheme 3.
        cs.duplicateCheck = {{codeColumn, r.code}};
    }
    AddJsonPair(cs, QStringLiteral("updatetime"), stamp);
    AddJsonPair(cs, QStringLiteral("updateop"), r.operatorName);
    // Rights rows are added only from an open table. A closed table, for example after a failed
    // LoadStaffRights, sends no rights changes.
    if (r.mayChangeRights && rights && rights->isActive())
        AddDetailTableToChangeSet(*rights, cs, 0, QStringLiteral("xt_authoritydetail"),
                                  QStringLiteral("authoritydetailid"));
    return cs;
}

bool MayChangeRights()
{
    return IsAdministrator() || HasRight(kRightsSettingRight);
}

void ReadSavedStaff(MemTable &saved, qint64 staffId)
{
    OpenQueryToMemTable(saved, kQueryAll, QStringLiteral("aa_staff"), QStringLiteral("*"), QStringLiteral("staffid asc"),
                        1, QStringLiteral("staffid=?"), {staffId});
}

void LoadStaffRights(MemTable &rights, qint64 staffId)
{
    OpenQueryToMemTable(rights, kQueryAll, QStringLiteral("xt_authoritydetail"), QStringLiteral("*"),
                        QStringLiteral("tablecode asc"), 1, QStringLiteral("staffid=?"), {staffId});
}
