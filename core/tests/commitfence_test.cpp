#include "core/db/commitfence.h"
#include "core/db/sqlconnection.h"

#include <QTemporaryDir>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

// A database with one table of one row, opened once per thread.
class CommitFenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        SqlConnection c = open(true);
        c.execScript("create table t(id integer primary key, v text); insert into t values(1, 'before')");
    }
    SqlConnection open(bool create = false) { return SqlConnection::openFile(dir_.filePath("t.db"), create); }
    QString rows()
    {
        SqlConnection c = open();
        return c.scalar("select group_concat(id || '=' || v, ',') from (select * from t order by id)").toString();
    }

    QTemporaryDir dir_;
};

// Runs `work` on a thread of its own with its own connection; what it threw
// (empty when nothing).
QString OnAnotherThread(const std::function<void()> &work)
{
    return std::async(std::launch::async, [&work]() -> QString {
               try {
                   work();
                   return {};
               } catch (const SqlError &e) {
                   return e.message();
               }
           })
        .get();
}

} // namespace

// Once the fence stands, no other thread changes the data, whether it
// writes a single statement, writes inside a transaction or commits one it
// had begun and filled before: each is refused with the fence's reason and
// leaves nothing. Reads and the rollback still run (the write lock goes
// back), and the fence's own thread writes; once it has gone, the others
// write again.
TEST_F(CommitFenceTest, OtherThreadsCommitNothingWhileItsOwnThreadWrites)
{
    struct Case {
        const char *name;
        // before the fence (on the writer's thread, `c` open there), and after it
        std::function<void(SqlConnection &c, std::unique_ptr<SqlTransaction> &tx)> before, after;
    };
    const Case cases[] = {
        {"a single statement", {}, [](SqlConnection &c, auto &) { c.exec("insert into t values(2, 'late')"); }},
        {"an update of a transaction begun before",
         [](SqlConnection &c, auto &tx) { tx = std::make_unique<SqlTransaction>(c); },
         [](SqlConnection &c, auto &tx) {
             c.exec("update t set v='late' where id=1");
             tx->commit();
         }},
        {"the commit of a transaction filled before",
         [](SqlConnection &c, auto &tx) {
             tx = std::make_unique<SqlTransaction>(c);
             c.exec("update t set v='late' where id=1");
             c.exec("insert into t values(2, 'late')");
         },
         [](SqlConnection &, auto &tx) { tx->commit(); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::promise<void> filled, fenced;
        std::shared_future<void> fencedDone = fenced.get_future().share();
        QString read;
        auto writer = std::async(std::launch::async, [&]() -> QString {
            SqlConnection c = open();
            std::unique_ptr<SqlTransaction> tx;
            try {
                if (k.before)
                    k.before(c, tx);
                filled.set_value();
                fencedDone.wait();
                k.after(c, tx);
                return {};
            } catch (const SqlError &e) {
                read = c.scalar("select v from t where id=1").toString(); // reads still run
                tx.reset(); // the rollback
                return e.message();
            }
        });
        filled.get_future().wait();
        {
            CommitFence fence;
            EXPECT_TRUE(fence.waitForCommitsUnderWay(QDeadlineTimer(1000)));
            fenced.set_value();
            EXPECT_EQ(writer.get(), kCommitsClosedText);
            EXPECT_EQ(read, QStringLiteral("before"));
            EXPECT_EQ(rows(), QStringLiteral("1=before"));
            // the fence's own thread writes, and the writer's lock is free
            SqlConnection own = open();
            own.exec("update t set v='kept' where id=1");
            SqlTransaction tx(own);
            own.exec("update t set v='kept again' where id=1");
            tx.commit();
            EXPECT_EQ(rows(), QStringLiteral("1=kept again"));
        }
        EXPECT_EQ(OnAnotherThread([&] { open().exec("update t set v='before' where id=1"); }), QString());
        EXPECT_EQ(rows(), QStringLiteral("1=before"));
    }
}

// A commit the engine let through just before the fence is still being
// written (here held at its end, in the WAL hook that runs once its frames
// are written): the fence waits for it, within its deadline, and it is
// kept.
TEST_F(CommitFenceTest, ACommitUnderWayIsWaitedForAndKept)
{
    std::atomic<bool> inHook{false}, release{false};
    std::pair<std::atomic<bool> *, std::atomic<bool> *> flags{&inHook, &release};
    auto writer = std::async(std::launch::async, [&]() -> QString {
        SqlConnection c = open();
        sqlite3_wal_hook(
            c.handle(),
            [](void *arg, sqlite3 *, const char *, int) {
                auto *flags = static_cast<std::pair<std::atomic<bool> *, std::atomic<bool> *> *>(arg);
                flags->first->store(true);
                for (int i = 0; i < 500 && !flags->second->load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return SQLITE_OK;
            },
            &flags);
        try {
            c.exec("update t set v='under way' where id=1");
            return {};
        } catch (const SqlError &e) {
            return e.message();
        }
    });
    for (int i = 0; i < 500 && !inHook.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(inHook.load());
    CommitFence fence;
    EXPECT_FALSE(fence.waitForCommitsUnderWay(QDeadlineTimer(200))); // still being written
    release = true;
    EXPECT_TRUE(fence.waitForCommitsUnderWay(QDeadlineTimer(5000)));
    EXPECT_EQ(writer.get(), QString());
    EXPECT_EQ(rows(), QStringLiteral("1=under way"));
}
