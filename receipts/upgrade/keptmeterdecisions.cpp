#include "receipts/upgrade/keptmeterdecisions.h"

#include "core/db/sqlconnection.h"
#include "receipts/housestate.h"
#include "receipts/upgrade/repairrows.h"

#include <QHash>

#include <limits>

namespace {

const QString kKeepPlace = QStringLiteral("update ss_saledetail set meterplace=? where saledetailid=?");
// The first place of the written order given since the step of 20 stamped
// every line twice its key (a line written since never stands there).
const QString kFirstPlaceSince =
    QStringLiteral("select min(writtenorder) from ss_saledetail where writtenorder<>2*saledetailid");

} // namespace

qint64 FirstPlaceAfterTheStampedLines(SqlConnection &conn)
{
    const QVariant first = conn.scalar(kFirstPlaceSince);
    return first.isNull() ? std::numeric_limits<qint64>::max() : first.toLongLong();
}

void KeepMeterPlaces(SqlConnection &conn, const QHash<qint64, int> &places)
{
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        conn.exec(kKeepPlace, {it.value(), it.key()});
}

int KeepMeterDecisions(SqlConnection &conn)
{
    int kept = 0;
    // every meter item of every house decided at once (three reads)
    MeterPlacesOfEveryHouseItem(conn, FolderSettings(conn), FirstPlaceAfterTheStampedLines(conn),
                                [&](const QHash<qint64, int> &places) {
                                    KeepMeterPlaces(conn, places);
                                    kept += int(places.size());
                                });
    return kept;
}

QStringList KeptMeterDecisionStatements() { return {kKeepPlace, kFirstPlaceSince}; }
