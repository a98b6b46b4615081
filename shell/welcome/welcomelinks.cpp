/*
 * Maps an address clicked on the welcome page to an action. A fixed table pairs each page link
 * name with either a main-window command or a reminder kind. ResolveWelcomeLink first reduces the
 * address to its file-name part, then checks documents and web addresses, and only then looks the
 * name up in the table.
 */
#include "shell/welcome/welcomelinks.h"

#include "charging/reminderrules.h"

const QList<WelcomeLink> &WelcomeLinks()
{
    // The table is built once, on the first call. The first ten rows carry a command and kind 0;
    // the last five carry an empty command and a reminder kind, which is how the resolver tells
    // them apart.
    static const QList<WelcomeLink> links = {
        {QStringLiteral("ShowForm_SFXM"), QStringLiteral("B_B_ChargeList"), 0},   // 收费项目
        {QStringLiteral("ShowForm_YZML"), QStringLiteral("B_B_HouseList"), 0},    // 业主目录
        {QStringLiteral("ShowForm_PLDRKSJ"), QStringLiteral("B_Y_Input_Bill"), 0}, // 批量导入收据
        {QStringLiteral("ShowForm_DJCX"), QStringLiteral("B_Y_BillCx"), 0},       // 单据查询
        {QStringLiteral("ShowForm_SHKD"), QStringLiteral("B_Y_NewShd"), 0},       // 收据开单
        {QStringLiteral("ShowForm_HZTJ"), QStringLiteral("B_Y_BillHzTj"), 0},     // 单据汇总统计
        {QStringLiteral("ShowForm_MXTJ"), QStringLiteral("B_Y_BillMxTj"), 0},     // 单据明细统计
        {QStringLiteral("ShowForm_XTSZ"), QStringLiteral("B_S_SysSet"), 0},       // 系统设置
        {QStringLiteral("ShowForm_WDSZ"), QStringLiteral("B_T_Wdsz"), 0},         // 我的设置
        {QStringLiteral("ShowForm_DYPZ"), QStringLiteral("B_T_Dypz"), 0},         // 打印配置
        {QStringLiteral("ShowForm_SFTX"), QString(), kReminderChargeDue},
        {QStringLiteral("ShowForm_HTTX"), QString(), kReminderContract},
        {QStringLiteral("ShowForm_SRTX"), QString(), kReminderBirthday},
        {QStringLiteral("ShowForm_YZTX"), QString(), kReminderOwner},
        {QStringLiteral("ShowForm_YJYE"), QString(), kReminderDeposit},
    };
    return links;
}

namespace {

QString NameOfAddress(const QUrl &address)
{
    // A local file gives its path; any other address drops its query and fragment first, so
    // "ShowForm_SFXM?x=1#top" still names ShowForm_SFXM.
    const QString text = address.isLocalFile() ? address.toLocalFile() : address.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Either separator counts: for "C:\Navigator\index.html" the cut falls at the last backslash,
    // giving "index.html". With neither separator the cut is -1 and the whole text is kept.
    const qsizetype cut = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
    return text.mid(cut + 1);
}

// Addresses the desktop opens for us; anything else that is not a link of
// the page is ignored.
bool IsWebAddress(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

} // namespace

WelcomeLinkAction ResolveWelcomeLink(const QUrl &address, const QUrl &page)
{
    const QString name = NameOfAddress(address);
    if (name.contains(QLatin1String("html"))) {
        // The query is stripped from the clicked address but only the fragment from the page, so
        // an in-page anchor of the generated page reloads it.
        if (address.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == page.adjusted(QUrl::RemoveFragment))
            return {WelcomeLinkAction::Page, {}, 0};
        return IsWebAddress(address) ? WelcomeLinkAction{WelcomeLinkAction::Outside, {}, 0} : WelcomeLinkAction{};
    }
    if (IsWebAddress(address))
        return {WelcomeLinkAction::Outside, {}, 0};
    for (const WelcomeLink &link : WelcomeLinks()) {
        if (link.name == name) {
            // A nonzero kind wins, so the reminder rows are never run as commands.
            if (link.reminderKind)
                return {WelcomeLinkAction::Reminder, {}, link.reminderKind};
            return {WelcomeLinkAction::Command, link.command, 0};
        }
    }
    // An unmatched name gives None, and DispatchLink does nothing with it.
    return {};
}
