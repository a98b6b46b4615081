// The rules of 在线升级: the texts after a check and the progress text.
#include "admin/onlineupdate.h"
#include "core/globals.h"

#include <gtest/gtest.h>

// Kilobytes are bytes divided by 1024, and the speed is kilobytes per elapsed second, truncated.
// For example, 512K in 2000 ms gives 256K/s, and 2048K in 3000 ms gives 682K/s from 682.67. A zero
// elapsed time gives 0K/s, a length of -1 shows ?K, and 1023 bytes count as 0K.
TEST(OnlineUpdateRules, TheProgressTextCountsKilobytes)
{
    const struct {
        qint64 length, received, elapsedMs;
        const char *text;
    } cases[] = {
        {2097152, 524288, 2000, "256K/s[512K/2048K]"},
        {2097152, 524288, 0, "0K/s[512K/2048K]"},       // no division by zero
        {-1, 524288, 1000, "512K/s[512K/?K]"},          // an unknown length
        {2097152, 1023, 10, "0K/s[0K/2048K]"},
        {2097152, 2097152, 3000, "682K/s[2048K/2048K]"}, // truncated
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateProgressText(c.length, c.received, c.elapsedMs), QString::fromUtf8(c.text));
}

// Where a newer version exists, its build from info (2024010101) fills the new-version line and
// the title, with VersionText() before it. A failed check falls back to the current build
// 2023081801 in the title and to 未知 for the rest. An up-to-date check disables the button, while a
// failed one keeps it enabled for checking again.
TEST(OnlineUpdateRules, TheWindowTextsFollowTheCheck)
{
    UpdateInfo info{QStringLiteral("33"), QStringLiteral("2024010101"), QStringLiteral("增加：\n短信模板")};
    const QString current = QStringLiteral("当前版本：V") + VersionText() + QStringLiteral("(Build2023081801)");

    UpdateDisplay newer = UpdateDisplayFor(UpdateNewerExists, info);
    EXPECT_EQ(newer.message, QStringLiteral("    发现新版本，请您及时升级......"));
    EXPECT_EQ(newer.newVersion, QStringLiteral("最新版本：V") + VersionText() + QStringLiteral("(Build2024010101)"));
    EXPECT_EQ(newer.oldVersion, current);
    EXPECT_EQ(newer.title, QStringLiteral("2024010101升级内容："));
    EXPECT_EQ(newer.content, info.content);
    EXPECT_EQ(newer.button, QStringLiteral("立即升级(&U)"));
    EXPECT_TRUE(newer.buttonEnabled);

    UpdateDisplay same = UpdateDisplayFor(UpdateUpToDate, info);
    EXPECT_EQ(same.message, QStringLiteral("    当前已经是最新版本！"));
    EXPECT_FALSE(same.buttonEnabled);

    UpdateDisplay failed = UpdateDisplayFor(UpdateCheckFailed, info);
    EXPECT_EQ(failed.message, QStringLiteral("    网络错误或更新文件不存在！"));
    EXPECT_EQ(failed.newVersion, QStringLiteral("最新版本：未知"));
    EXPECT_EQ(failed.oldVersion, current);
    EXPECT_EQ(failed.title, QStringLiteral("2023081801升级内容："));
    EXPECT_EQ(failed.content, QStringLiteral("未知"));
    EXPECT_EQ(failed.button, QStringLiteral("立即检测(&U)"));
    EXPECT_TRUE(failed.buttonEnabled);
}
