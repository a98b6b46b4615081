/*
 * Holds the main window's fixed command table and the permission checks that gate each command.
 * BuildTable lists every ribbon and application-menu command with its page, group, check kind,
 * right code, module name, how it opens and what runs afterwards. MainCommands builds that table
 * once and returns the same list on every later call, and FindCommand indexes it by name.
 * PassesCheck decides whether the current operator may run a command, and RefusalText gives the
 * message to show when the operator may not.
 */
#include "shell/main/commandtable.h"

#include "core/auth/operator.h"

#include <QHash>

namespace {

using C = CommandCheck;
using K = CommandKind;
using A = CommandAfter;

// Turns the table's literals into a MainCommand: names and right codes are ASCII and read as
// Latin-1, captions are UTF-16. windowCaption and after default to empty and Nothing, which most
// rows keep.
MainCommand Cmd(const char *name, const char16_t *caption, const char16_t *page, int group, C check,
                const char *code, const char16_t *module, K kind, const char16_t *windowCaption = u"",
                A after = A::Nothing)
{
    MainCommand c;
    c.name = QString::fromLatin1(name);
    c.caption = QString::fromUtf16(caption);
    c.page = QString::fromUtf16(page);
    c.group = group;
    c.check = check;
    c.rightCode = QString::fromLatin1(code);
    c.module = QString::fromUtf16(module);
    c.kind = kind;
    c.windowCaption = QString::fromUtf16(windowCaption);
    c.after = after;
    return c;
}

QList<MainCommand> BuildTable()
{
    // The six ribbon page names equal those RibbonPages lists, in the same order; menu is not
    // among them.
    const char16_t *base = u"基础数据", *work = u"业务", *sms = u"短信", *tools = u"工具", *win = u"窗口",
                   *help = u"帮助", *menu = u"系统";
    // Commands appear in this order in MainCommands, and within a page the group numbers never
    // decrease, starting from 0. Every row with C::None or C::Admin carries an empty right code
    // and module.
    return {
        // 基础数据
        Cmd("B_B_BaseList", u"系统字典", base, 0, C::Right, "0100102", u"系统字典", K::Dialog, u"", A::LoadReceiptDefaults),
        Cmd("B_B_StepItemList", u"阶梯方案", base, 0, C::Right, "0100202", u"阶梯方案", K::Dialog),
        Cmd("B_B_DepartmentList", u"部门目录", base, 1, C::Right, "0100302", u"部门目录", K::Dialog),
        Cmd("B_B_StaffList", u"员工目录", base, 1, C::Right, "0100402", u"员工目录", K::ChildWindow, u"员工目录"),
        Cmd("B_B_ChargeType", u"收费分类", base, 2, C::Right, "0100502", u"收费分类", K::Dialog),
        Cmd("B_B_ChargeList", u"收费项目", base, 2, C::Right, "0100602", u"收费项目", K::ChildWindow, u"收费项目"),
        Cmd("B_B_GoodsType", u"业主分类", base, 3, C::Right, "0100702", u"业主分类", K::Dialog),
        Cmd("B_B_HouseList", u"业主目录", base, 3, C::Right, "0100802", u"业主目录", K::ChildWindow, u"业主目录"),
        Cmd("B_B_Input_Goods", u"导入业主", base, 3, C::Right, "0100903", u"导入业主", K::Dialog, u"", A::IdleLockOffWhileOpen),
        Cmd("B_B_Close1", u"退出系统", base, 4, C::None, "", u"", K::Action),
        // 业务
        Cmd("B_Y_NewShd", u"收据开单", work, 0, C::Right, "0101002", u"收据开单", K::ChildWindow, u"收据开单"),
        Cmd("B_Y_Input_Bill", u"批量导入收据", work, 0, C::Right, "0101103", u"导入收据", K::Dialog, u"", A::IdleLockOffWhileOpen),
        Cmd("B_Y_BillCx", u"单据查询", work, 1, C::Right, "0101202", u"单据查询", K::ChildWindow, u"单据查询"),
        Cmd("B_Y_BillMxTj", u"单据明细统计", work, 2, C::Right, "0101302", u"单据明细统计", K::ChildWindow, u"单据明细统计"),
        Cmd("B_Y_BillHzTj", u"单据汇总统计", work, 2, C::Right, "0101402", u"单据汇总统计", K::ChildWindow, u"单据汇总统计"),
        Cmd("B_Y_Yzqfmxtj", u"业主欠费明细统计", work, 3, C::Right, "0102402", u"业主欠费明细统计", K::ChildWindow, u"业主欠费明细统计"),
        // 短信
        Cmd("B_D_Cspz", u"短信参数设置", sms, 0, C::Right, "0101502", u"短信参数设置", K::Dialog, u"", A::ApplySmsSettingsIfSaved),
        Cmd("B_D_Fsdx", u"发送短信", sms, 1, C::Right, "0101602", u"发送短信", K::Dialog),
        Cmd("B_D_Dxcx", u"短信查询", sms, 1, C::Right, "0101702", u"短信查询", K::ChildWindow, u"短信查询"),
        Cmd("B_D_Yecx", u"余额查询", sms, 2, C::None, "", u"", K::Action),
        // 工具
        Cmd("B_T_Wdsz", u"我的设置", tools, 0, C::None, "", u"", K::Dialog),
        Cmd("B_T_Dypz", u"打印配置", tools, 0, C::Right, "0101802", u"打印配置", K::Dialog),
        Cmd("B_T_Bfpz", u"备份配置", tools, 1, C::Admin, "", u"", K::Dialog, u"", A::LoadBackupSettingsIfSaved),
        Cmd("B_T_Bfrz", u"备份日志", tools, 1, C::Admin, "", u"", K::Dialog),
        Cmd("B_T_Sdbf", u"手动备份", tools, 1, C::Right, "0101903", u"备份数据", K::Action),
        Cmd("B_T_Hfsj", u"恢复数据", tools, 1, C::Right, "0102003", u"数据恢复", K::Dialog),
        Cmd("B_T_Yssj", u"压缩数据", tools, 1, C::Right, "0102103", u"数据压缩", K::Action),
        Cmd("B_T_Sxzjz", u"刷新主键值", tools, 2, C::None, "", u"", K::Action),
        Cmd("B_T_Sxspm", u"刷新首拼码", tools, 2, C::None, "", u"", K::Action),
        Cmd("B_T_Sxdnsj", u"刷新电脑时间", tools, 2, C::None, "", u"", K::Action),
        Cmd("B_T_Azml", u"安装目录", tools, 3, C::None, "", u"", K::Action),
        Cmd("B_T_Cwrz", u"错误日志", tools, 3, C::None, "", u"", K::Action),
        Cmd("B_T_Jsq", u"计算器", tools, 3, C::None, "", u"", K::Action),
        // 窗口
        Cmd("B_C_Cd", u"层叠", win, 0, C::None, "", u"", K::Action),
        Cmd("B_C_Pp", u"平铺", win, 0, C::None, "", u"", K::Action),
        Cmd("B_C_Pltb", u"排列图标", win, 0, C::None, "", u"", K::Action),
        Cmd("B_C_Qbgb", u"全部关闭", win, 0, C::None, "", u"", K::Action),
        Cmd("B_C_Qbzxh", u"全部最小化", win, 0, C::None, "", u"", K::Action),
        // 帮助
        Cmd("B_M_Update", u"在线升级", help, 0, C::None, "", u"", K::Dialog),
        Cmd("B_M_Updatelog", u"升级日志", help, 0, C::None, "", u"", K::ChildWindow, u"升级日志"),
        Cmd("B_M_Zswj", u"使用说明", help, 0, C::None, "", u"", K::Action),
        Cmd("B_M_URL", u"官方网站", help, 1, C::None, "", u"", K::Action),
        Cmd("B_M_About", u"关于我们", help, 2, C::None, "", u"", K::Dialog),
        // application menu "系统"
        Cmd("B_S_ConCfg", u"公司信息", menu, 0, C::Admin, "", u"", K::Dialog, u"", A::ReloadIfSaved),
        Cmd("B_S_SysSet", u"系统设置", menu, 1, C::Admin, "", u"", K::Dialog, u"", A::ReloadIfSaved),
        Cmd("B_S_SysLog", u"系统日志", menu, 1, C::Admin, "", u"", K::ChildWindow, u"系统日志"),
        Cmd("B_S_EditMyPWD", u"更改登陆密码", menu, 2, C::None, "", u"", K::Dialog),
        Cmd("B_S_ChangeOP", u"更换操作员", menu, 2, C::None, "", u"", K::Action),
        Cmd("B_S_Lock", u"离开锁定", menu, 2, C::None, "", u"", K::Action),
        Cmd("B_S_Close2", u"退出系统", menu, 3, C::None, "", u"", K::Action),
    };
}

} // namespace

const QStringList &RibbonPages()
{
    static const QStringList pages = {QStringLiteral("基础数据"), QStringLiteral("业务"), QStringLiteral("短信"),
                                      QStringLiteral("工具"), QStringLiteral("窗口"), QStringLiteral("帮助")};
    return pages;
}

const QList<MainCommand> &MainCommands()
{
    // Built on the first call and never changed afterwards, so pointers handed out by FindCommand
    // stay valid.
    static const QList<MainCommand> table = BuildTable();
    return table;
}

const MainCommand *FindCommand(const QString &name)
{
    // The name-to-position index is built once from MainCommands; if a name appeared twice,
    // QHash::insert would keep the later position.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const QList<MainCommand> &t = MainCommands();
        for (int i = 0; i < t.size(); ++i)
            h.insert(t[i].name, i);
        return h;
    }();
    const auto it = index.constFind(name);
    // A pointer into the static table, or nullptr for an unknown name.
    return it == index.constEnd() ? nullptr : &MainCommands()[*it];
}

QString RightWord(const QString &rightCode)
{
    static const QHash<QString, QString> words = {
        {QStringLiteral("02"), QStringLiteral("浏览")}, {QStringLiteral("03"), QStringLiteral("新增")},
        {QStringLiteral("04"), QStringLiteral("修改")}, {QStringLiteral("05"), QStringLiteral("删除")},
        {QStringLiteral("06"), QStringLiteral("导出")}, {QStringLiteral("07"), QStringLiteral("打印")},
        {QStringLiteral("08"), QStringLiteral("作废")}, {QStringLiteral("09"), QStringLiteral("反作废")},
    };
    // Only the last two characters of the right code pick the word: "0100102" ends in "02" and
    // gives 浏览, and "0100903" gives 新增. An unknown code, an empty one, or one shorter than two
    // characters gives an empty string.
    return words.value(rightCode.right(2));
}

QString RefusalText(const MainCommand &command)
{
    // None yields no text because PassesCheck never refuses such a command.
    switch (command.check) {
    case CommandCheck::None:
        return {};
    case CommandCheck::Admin:
        return kAdministratorOnlyText;
    case CommandCheck::Right:
        // Names the module and the missing right; for example, B_B_Input_Goods names 导入业主 and
        // 【新增】.
        return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->") + command.module
               + QStringLiteral("中添加【") + RightWord(command.rightCode) + QStringLiteral("】权限！");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

bool PassesCheck(const MainCommand &command)
{
    switch (command.check) {
    case CommandCheck::None:
        return true;
    case CommandCheck::Admin:
        return IsAdministrator();
    case CommandCheck::Right:
        // HasRight receives the whole right code, not just its last two digits.
        return HasRight(command.rightCode);
    }
    // Reached only for a value outside the three enumerators, which is then refused.
    return false;
}
