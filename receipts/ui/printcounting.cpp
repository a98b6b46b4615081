#include "receipts/ui/printcounting.h"

#include "core/db/sqlerror.h"
#include "core/globals.h"
#include "core/util/infobox.h"
#include "core/util/systemerror.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <atomic>
#include <optional>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_waiting{0};

// The tries of a count the database did not take, and the pause between.
constexpr int kCountTries = 60;
constexpr auto kCountPause = std::chrono::seconds(3);

// Why a count was not written, in the clerk's words; `busy`: another
// writer held the database, so a later try may take.
struct NotWritten {
    QString reason;
    bool busy = false;
};

NotWritten ReasonOf(const std::exception &e)
{
    const auto *sql = dynamic_cast<const SqlError *>(&e);
    if (!sql || sql->code() == 0)
        return {ExceptionText(e)};
    if (HeldByAnotherWriter(e))
        return {DatabaseErrorText(sql->code()), true};
    return {DatabaseErrorText(sql->code()) + QStringLiteral("（") + sql->message() + QStringLiteral("）")};
}

// Writes the count; nothing, or why not.
std::optional<NotWritten> Write(const PrintCount &count)
{
    try {
        CountPrintedReceipts(count.receipts, count.logText, count.op, count.smsSendType);
    } catch (const std::exception &e) {
        return ReasonOf(e);
    }
    return std::nullopt;
}

// Tries again while the database is busy, on the database of now only
// (another folder opened meanwhile is left alone).
void RetryLater(const PrintCount &count)
{
    ++g_waiting;
    std::thread([count, database = gDbConnDefName] {
        for (int i = 0; i < kCountTries && database == gDbConnDefName; ++i) {
            std::this_thread::sleep_for(kCountPause);
            if (database != gDbConnDefName)
                break;
            const std::optional<NotWritten> failed = Write(count);
            if (!failed || !failed->busy)
                break;
        }
        --g_waiting;
    }).detach();
}

} // namespace

QString CountNotWrittenText(const QString &reason)
{
    return QStringLiteral("已打印，但打印次数未能记录：%1").arg(reason);
}

QString CountTakenPrint(const PrintCount &count)
{
    const std::optional<NotWritten> failed = Write(count);
    if (!failed)
        return {};
    if (!failed->busy)
        return CountNotWrittenText(failed->reason);
    RetryLater(count);
    return CountNotWrittenText(failed->reason) + QStringLiteral("\r\n数据库空闲后将自动补记。");
}

PrintTakenLate CountWhenTakenLate(PrintCount count)
{
    return [count](const PrintResult &) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [count] {
                if (const QString failed = CountTakenPrint(count); !failed.isEmpty()) {
                    ShowInfoBox(failed);
                    return;
                }
                QStringList told;
                QMap<qint64, int> counts;
                try {
                    counts = PrintCountsOf(count.receipts);
                } catch (const std::exception &) {
                    // written: only the number is not known
                }
                for (const CountedReceipt &r : count.receipts)
                    told.append(counts.contains(r.saleId)
                                    ? QStringLiteral("刚才已打印 %1，记为第 %2 次").arg(r.billCode).arg(counts.value(r.saleId))
                                    : QStringLiteral("刚才已打印 %1，已记入打印次数").arg(r.billCode));
                ShowInfoBox(told.join(QStringLiteral("\r\n")));
            },
            Qt::QueuedConnection);
    };
}

int PrintCountsWaiting()
{
    return g_waiting.load();
}
