/*
 * Maps main-window commands to built-in SVG pictures by the object name of their button.
 * CommandPicturePath looks the name up in a fixed table and registers the compiled resource. It
 * then builds a resource path under a small or a large folder, chosen by whether the command
 * belongs to the application menu page. CommandPicture wraps that path in a QIcon. A command
 * without a table entry, or whose file is not among the resources, gets an empty path and a null
 * icon.
 */
#include "shell/main/commandicons.h"

#include "shell/main/commandtable.h"

#include <QFile>
#include <QIcon>

#include <algorithm>
#include <iterator>

// Outside any namespace: the resource's initialiser is a global function.
static void InitCommandIconResources()
{
    // The function-local static runs Q_INIT_RESOURCE once, on first use, however many times the
    // function is called; later calls only read the flag.
    static const bool done = [] {
        Q_INIT_RESOURCE(commandicons);
        return true;
    }();
    // Only silences the warning about a flag that is never read.
    Q_UNUSED(done);
}

namespace {

// Command (object name of its button) → file name of its picture without
// ".svg", as the icon theme names it.
const struct {
    // Compared byte for byte, case included, with the command's name converted to Latin-1.
    const char *command;
    // Base name only; CommandPicturePath adds the folder and the .svg suffix.
    const char *picture;
} kPictures[] = {
    {"B_B_BaseList",          "x-office-address-book"},                     // 系统字典
    {"B_B_StepItemList",      "application-vnd.oasis.opendocument.chart"},  // 阶梯方案
    {"B_B_DepartmentList",    "preferences-devices-tree"},                  // 部门目录
    {"B_B_StaffList",         "system-users"},                              // 员工目录
    {"B_B_ChargeType",        "tag"},                                       // 收费分类
    {"B_B_ChargeList",        "financial-list"},                            // 收费项目
    {"B_B_GoodsType",         "folder-image-people"},                       // 业主分类
    {"B_B_HouseList",         "home"},                                      // 业主目录
    {"B_B_Input_Goods",       "application-vnd.ms-excel"},                  // 导入业主
    {"B_B_Close1",            "application-exit"},                          // 退出系统
    {"B_Y_NewShd",            "knotes"},                                    // 收据开单
    {"B_Y_Input_Bill",        "x-office-spreadsheet"},                      // 批量导入收据
    {"B_Y_BillCx",            "kfind"},                                     // 单据查询
    {"B_Y_BillMxTj",          "kspread"},                                   // 单据明细统计
    {"B_Y_BillHzTj",          "office-chart-pie"},                          // 单据汇总统计
    {"B_Y_Yzqfmxtj",          "dialog-warning"},                            // 业主欠费明细统计
    {"B_D_Cspz",              "smartphone"},                                // 短信参数设置
    {"B_D_Fsdx",              "internet-mail"},                             // 发送短信
    {"B_D_Dxcx",              "kde-im-log-viewer"},                         // 短信查询
    {"B_D_Yecx",              "kwalletmanager"},                            // 余额查询
    {"B_T_Wdsz",              "preferences-desktop-user"},                  // 我的设置
    {"B_T_Dypz",              "printer"},                                   // 打印配置
    {"B_T_Bfpz",              "preferences-system-backup"},                 // 备份配置
    {"B_T_Bfrz",              "preferences-log"},                           // 备份日志
    {"B_T_Sdbf",              "folder-database"},                           // 手动备份
    {"B_T_Hfsj",              "system-software-install"},                   // 恢复数据
    {"B_T_Yssj",              "utilities-file-archiver"},                   // 压缩数据
    {"B_T_Sxzjz",             "application-pgp-keys"},                      // 刷新主键值
    {"B_T_Sxspm",             "preferences-desktop-font"},                  // 刷新首拼码
    {"B_T_Sxdnsj",            "preferences-system-time"},                   // 刷新电脑时间
    {"B_T_Azml",              "folder-open"},                               // 安装目录
    {"B_T_Cwrz",              "text-vnd.kde.kcrash-report"},                // 错误日志
    {"B_T_Jsq",               "accessories-calculator"},                    // 计算器
    {"B_C_Cd",                "window-duplicate"},                          // 层叠
    {"B_C_Pp",                "preferences-desktop-virtual"},               // 平铺
    {"B_C_Pltb",              "preferences-desktop-icons"},                 // 排列图标
    {"B_C_Qbgb",              "window-close"},                              // 全部关闭
    {"B_C_Qbzxh",             "preferences-system-windows-effect-minimize"}, // 全部最小化
    {"B_M_Update",            "system-software-update"},                    // 在线升级
    {"B_M_Updatelog",         "preferences-releasenotes"},                  // 升级日志
    {"B_M_Zswj",              "help-browser"},                              // 使用说明
    {"B_M_URL",               "internet-web-browser"},                      // 官方网站
    {"B_M_About",             "help-about"},                                // 关于我们
    {"B_S_ConCfg",            "view-institution"},                          // 公司信息
    {"B_S_SysSet",            "configure"},                                 // 系统设置
    {"B_S_SysLog",            "viewlog"},                                   // 系统日志
    {"B_S_EditMyPWD",         "dialog-password"},                           // 更改登陆密码
    {"B_S_ChangeOP",          "system-switch-user"},                        // 更换操作员
    {"B_S_Lock",              "system-lock-screen"},                        // 离开锁定
    {"B_S_Close2",            "application-exit"},                          // 退出系统
};

} // namespace

QString CommandPicturePath(const MainCommand &command)
{
    // The table's names are ASCII, so Latin-1 conversion keeps them intact for the byte
    // comparison.
    const QByteArray name = command.name.toLatin1();
    // A linear scan in which the first matching entry wins. Two commands may share one picture, as
    // both exit commands do.
    const auto it = std::find_if(std::begin(kPictures), std::end(kPictures),
                                 [&](const auto &p) { return name == p.command; });
    if (it == std::end(kPictures))
        return {};
    // The resource is registered only once a command is found to have a picture, so a lookup miss
    // never touches it.
    InitCommandIconResources();
    // For example, B_T_Jsq on its ribbon page gives ":/commands/large/accessories-calculator.svg";
    // a command on the application menu page would use the small folder instead.
    const QString path = QStringLiteral(":/commands/%1/%2.svg")
                             .arg(command.page == kApplicationMenuPage ? QStringLiteral("small") : QStringLiteral("large"),
                                  QString::fromLatin1(it->picture));
    // A table entry whose file was not built in yields an empty path, not a path QIcon cannot
    // load.
    return QFile::exists(path) ? path : QString();
}

QIcon CommandPicture(const MainCommand &command)
{
    const QString path = CommandPicturePath(command);
    // An empty path maps to a default-constructed QIcon, which is null, so callers can test the
    // icon instead of the path.
    return path.isEmpty() ? QIcon() : QIcon(path);
}
