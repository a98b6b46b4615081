/*
 * Turns the house editor's values and charge-item grid into one save-engine change set and runs
 * it. HouseChargeItemChanges and EditedHouseItems read the grid's cached changes.
 * BuildHouseChangeSet packs the master columns, the charge-item detail and, when rows were edited,
 * an after-details step into a ChangeSet. SaveHouse hands that set to SaveChangeSet and turns its
 * reply or an exception into a HouseSaveResult; ReadSavedHouse then reads the house back through
 * the house view.
 */
#include "registry/housesave.h"

#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/save/savechangeset.h"
#include "core/util/datetext.h"
#include "receipts/listedrows.h"

#include <exception>

const QStringList kHouseChargeItemKeptColumns = {QStringLiteral("sf_smsqty"), QStringLiteral("sf_smsdate"),
                                                 QStringLiteral("amt")};

namespace {

// A null value or an empty string counts as empty; 0, false and other non-string values never do,
// so a new house writes its numbers and flags even at 0.
bool IsEmpty(const QVariant &v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

DetailChanges HouseChargeItemChanges(const MemTable &items)
{
    DetailChanges d = CollectDetailChanges(items, QStringLiteral("housechargeitemid"), kHouseChargeItemKeptColumns);
    d.table = QStringLiteral("aa_housechargeitem");
    return d;
}

QList<EditedHouseItem> EditedHouseItems(const MemTable &items)
{
    QList<EditedHouseItem> out;
    if (!items.isActive())
        return out;
    // A column the table lacks gives -1: it then never counts as changed and its before value
    // stays a null QVariant; without the key column no row is returned at all.
    const int key = items.fieldIndex(u"housechargeitemid");
    const int endDate = items.fieldIndex(u"enddate");
    const int endQty = items.fieldIndex(u"endqty");
    const int qty = items.fieldIndex(u"qty");
    const int price = items.fieldIndex(u"price");
    if (key < 0)
        return out;
    // Added and removed rows are skipped; only modified rows have original values to compare
    // against.
    for (const MemTable::ChangedRow &row : items.changes()) {
        if (row.status != MemTable::RowStatus::Modified)
            continue;
        EditedHouseItem e;
        e.rowId = row.values.value(key).toLongLong();
        const auto changed = [&row](int col) {
            return col >= 0 && EditedValueDiffers(row.values.value(col), row.original.value(col));
        };
        if (changed(endDate))
            e.endDate = row.values.value(endDate);
        if (changed(endQty))
            e.endQty = row.values.value(endQty);
        if (changed(qty))
            e.qty = row.values.value(qty);
        if (changed(price))
            e.price = row.values.value(price);
        const auto before = [&row](int col) { return col >= 0 ? row.original.value(col) : QVariant(); };
        e.beforeKnown = true;
        e.endDateBefore = before(endDate);
        e.endQtyBefore = before(endQty);
        e.qtyBefore = before(qty);
        e.priceBefore = before(price);
        // A row without a saved key (0 or less) is dropped, and so is a row where only other
        // columns changed.
        if (e.rowId > 0 && (e.endDate || e.endQty || e.qty || e.price))
            out.append(e);
    }
    return out;
}

ChangeSet BuildHouseChangeSet(const HouseSaveInput &in, const QString &operatorName)
{
    ChangeSet cs;
    cs.kind = ChangeSetKind::MasterData;
    cs.billFlag = BillFlag::House;
    cs.write = in.insert ? MasterWrite::Insert : MasterWrite::Update;
    cs.table = QStringLiteral("aa_house");
    cs.keyColumn = QStringLiteral("houseid");
    cs.key = in.insert ? 0 : in.houseId;
    cs.code = in.code;
    cs.scheme = 1;
    // On an update the number is checked and written only when it differs from the loaded one; on
    // an insert tablecode is left to the engine.
    const bool codeChanged = in.insert || in.code != in.loadedCode;
    if (codeChanged)
        cs.duplicateCheck.append({QStringLiteral("tablecode"), QJsonValue(in.code)});
    for (const HouseColumn &c : in.columns) {
        if (c.column.compare(QLatin1String("tablecode"), Qt::CaseInsensitive) == 0)
            continue;
        // Insert: skip empty values. Update: skip values that EditedValueDiffers finds equal to
        // the loaded ones.
        if (in.insert ? IsEmpty(c.value) : !EditedValueDiffers(c.value, c.loaded))
            continue;
        AddJsonPair(cs, c.column, c.value);
    }
    if (in.insert) {
        AddJsonPair(cs, QStringLiteral("startdate"), DateText(in.now.date()));
    } else if (codeChanged) {
        AddJsonPair(cs, QStringLiteral("tablecode"), in.code);
    }
    AddJsonPair(cs, QStringLiteral("updatetime"), DateTimeText(in.now));
    AddJsonPair(cs, QStringLiteral("updateop"), operatorName);
    DetailChanges items = in.chargeItems;
    items.table = QStringLiteral("aa_housechargeitem");
    cs.details = {items};
    if (!in.editedItems.isEmpty()) {
        const QList<EditedHouseItem> edited = in.editedItems;
        // The list is captured by value so that it is still there when the engine runs this step
        // after the detail rows, on the same connection.
        cs.afterDetails = [edited](SqlConnection &conn, qint64) {
            KeepEditedHouseItemBase(conn, edited);
            // a row whose paid-up date or reading the office corrected: what
            // an upgrade listed of it (where it stands) is settled; a changed
            // price or quantity alone answers none of it
            QList<qint64> rows;
            for (const EditedHouseItem &e : edited)
                if (e.endDate || e.endQty)
                    rows << e.rowId;
            SettleListedHouseRows(conn, rows);
        };
    }
    return cs;
}

HouseSaveResult SaveHouse(const HouseSaveInput &input, const OperatorSnapshot &op)
{
    HouseSaveResult out;
    try {
        const SaveReply reply = SaveChangeSet(BuildHouseChangeSet(input, op.name), op);
        out.msg = reply.msg;
        // The key is only kept on success; the code is taken from the reply either way.
        out.houseId = reply.ok() ? reply.key : 0;
        out.code = reply.code;
    } catch (const std::exception &) {
        out.msg = QStringLiteral("保存失败！");
    }
    return out;
}

void ReadSavedHouse(MemTable &saved, qint64 houseId)
{
    OpenQueryToMemTable(saved, kQueryAll, gHouseViewFrom, gHouseViewFields, QStringLiteral("a.houseid asc"), 1,
                        QStringLiteral("a.houseid=?"), {houseId});
}
