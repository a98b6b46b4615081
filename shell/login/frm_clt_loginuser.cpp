/*
 * The login dialog, frameless and drawn as a card, built on WorkerDialog, whose workers() run slow
 * work away from the window and show a busy window once it takes 400 ms. The first non-spontaneous
 * show fills the version line. Outside lock mode it starts StartPrepare, which upgrades the
 * database at start-up, reads the operators and the remembered login, hands them to the window and
 * then focuses a field or ends the start. Logging in goes through onLogin, StartLogin and RunLogin
 * on a worker, then FinishLogin. closing_ stops any second close or login once one has begun, and
 * every closing path clears gLoginOwnerless first.
 */
#include "shell/login/frm_clt_loginuser.h"

#include "core/auth/login.h"
#include "ui_TFrm_Clt_LoginUser.h"

#include "core/auth/rememberedlogin.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/util/errorlog.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/cardshadow.h"
#include "shell/dialogs/combochevron.h"
#include "shell/dialogs/desktopopen.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/dialogs/fullcolourpixmap.h"
#include "shell/login/desktopcompositing.h"
#include "shell/login/loginartwork.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QUrl>

#include <utility>

namespace {

const QString kUpgradeText = QStringLiteral("正在升级数据，请稍候......");
const QString kLoggingInText = QStringLiteral("正在登陆系统，请稍候......");
const QString kPasswordHint = QStringLiteral("请输入密码");
const QString kRememberedHint = QStringLiteral("已记住密码，可直接登陆");
const QString kOperatorListFailedText = QStringLiteral("操作员列表加载失败！详细信息：");
// The busy window over the login window comes only when its work takes this
// long: the usual start-up check and operator list end sooner, and a window
// that flashes up and away tells the operator nothing.
constexpr int kBusyWindowDelayMs = 400;

// The empty property matches markEmpty's flag, and PL_TwoQuery is the object name of the operator
// pop-up's table.
const char *const kStyle = R"(
#PL_Card { background: white; border-radius: 8px; }
#PL_Right { background: transparent; }
#LB_Title { font-size: 20px; font-weight: bold; color: #1f2d3d; }
#Label1, #Label2 { color: #475669; font-size: 14px; }
QComboBox, QLineEdit {
    border: 1px solid #c8d0da; border-radius: 4px; padding: 0 10px; font-size: 14px; background: white;
}
QLineEdit, QComboBox { color: #1f2d3d; }
QComboBox[empty="true"] { color: #a0a8b3; }
QComboBox { combobox-popup: 0; }
QComboBox::drop-down { width: 30px; border: none; }
QComboBox:focus, QLineEdit:focus { border-color: #1e6fd9; }
QComboBox:disabled { background: #f2f4f7; color: #475669; }
QCheckBox { color: #475669; }
QPushButton { border-radius: 4px; font-size: 14px; padding: 0 18px; }
#BitBtn1 { background: #1e6fd9; color: white; border: none; min-width: 120px; }
#BitBtn1:hover { background: #2b7be6; }
#BitBtn1:pressed { background: #175cb6; }
#BitBtn2 { background: #f2f4f7; color: #475669; border: 1px solid #dde3ea; min-width: 90px; }
#BitBtn2:hover { background: #e8ecf1; }
#PL_TwoQuery {
    border: 1px solid #c8d0da; font-size: 14px; color: #1f2d3d; outline: 0;
    selection-background-color: #e3eefc; selection-color: #1f2d3d;
}
#PL_TwoQuery::item { padding: 0 10px; }
#PL_TwoQuery QHeaderView::section {
    background: #f2f4f7; border: none; border-bottom: 1px solid #dde3ea; padding: 4px 10px; color: #475669;
}
#LB_Ver, #LB_Copyright, #LB_OfficialURL { color: #8492a6; font-size: 12px; }
#LB_OfficialURL, #LB_UseDoc { color: #1e6fd9; }
)";

// Appended to kStyle only when nothing composes: a square card with a visible edge.
const char *const kOpaqueStyle = R"(
#PL_Card { border-radius: 0; border: 1px solid #b8c2ce; }
)";

// The window's text is nearly all Chinese: set in a Chinese face (the ones
// the installation brings), each size takes one font. In the default family
// each size took two, a Latin one and the Chinese one it falls back to, and
// each costs a fontconfig match when first used.
QFont ChineseUiFont(QFont font)
{
    // The families are tried in this order, so the first one installed is used.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    return font;
}

} // namespace

// With gLoginOwnerless set, the dialog gets no parent, whatever owner is passed.
TFrm_Clt_LoginUser::TFrm_Clt_LoginUser(QWidget *owner)
    : WorkerDialog(gLoginOwnerless ? nullptr : owner, true), ui(std::make_unique<Ui::TFrm_Clt_LoginUser>())
{
    // Set before setupUi, so every widget it builds starts from the Chinese face.
    setFont(ChineseUiFont(font()));
    ui->setupUi(this);
    gLoggedIn = false;
    // Without a frame, the window is moved by dragging its own surface (mousePressEvent and
    // mouseMoveEvent).
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    workers().showBusyAfter(kBusyWindowDelayMs);
    if (DesktopComposites()) {
        // a rounded card with its shadow on a see-through window
        setAttribute(Qt::WA_TranslucentBackground);
        setStyleSheet(QString::fromUtf8(kStyle));
        new CardShadow(ui->PL_Card, 22, QPointF(0, 3), QColor(0, 0, 0, 90), 8);
    } else {
        // Nothing would compose a see-through window (its clear parts show
        // black): the card fills an opaque window with a thin edge.
        setStyleSheet(QString::fromUtf8(kStyle) + QString::fromUtf8(kOpaqueStyle));
        // The outer layout's margins are dropped here, so the card fills the whole opaque window.
        ui->outerLayout->setContentsMargins(0, 0, 0, 0);
    }

    ui->Image1->setPixmap(LoginBannerPixmap(QSize(250, 372), gProductName, QStringLiteral("收费 · 开票 · 查询 · 统计"), font()));
    ui->Image2->setPixmap(LoginLogoPixmap(32));
    // artwork: not greyed while the window is disabled for its preparation
    new FullColourPixmap(ui->Image1);
    new FullColourPixmap(ui->Image2);
    ui->LB_Copyright->setText(gCopyrightShort);
    ui->LB_OfficialURL->setText(gOfficialUrl);
    ui->LB_UseDoc->setVisible(!HelpFilePath().isEmpty());
    // These labels act as links: eventFilter answers their mouse release.
    for (QLabel *l : {ui->LB_Ver, ui->LB_Copyright, ui->LB_OfficialURL, ui->LB_UseDoc}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    for (QPushButton *b : {ui->BitBtn1, ui->BitBtn2}) {
        // With no default or auto-default button, Enter reaches RunOnEnter and MoveFocusOnEnter
        // instead of clicking a button.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setCursor(Qt::PointingHandCursor);
    }

    // The columns hold code, name, name code and department. The combo shows column 1, so
    // currentText, findText and the login request all work on the operator's name. Column 0 also
    // carries the operator id under Qt::UserRole.
    operators_ = new QStandardItemModel(0, 4, this);
    operators_->setHorizontalHeaderLabels(
        {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("助记码"), QStringLiteral("部门")});
    ui->Box_LoginUser->setFont(font()); // a combo box takes its class's font, not its parent's
    ui->Box_LoginUser->setModel(operators_);
    ui->Box_LoginUser->setModelColumn(1);
    // Starts with no operator, so markEmpty shows the grey hint.
    ui->Box_LoginUser->setCurrentIndex(-1);
    // The filter takes clicks and drop-down keys, so the list is read afresh before the pop-up
    // opens.
    ui->Box_LoginUser->installEventFilter(this);
    // Enter: from the operator to the password; anywhere else it logs in (a
    // focused button is clicked instead)
    MoveFocusOnEnter(ui->Box_LoginUser, ui->MaskEdit1);
    RunOnEnter(this, [this] { onLogin(); });
    // the arrow drawn, not read from an image file (which opens every image plugin)
    new ComboChevron(ui->Box_LoginUser, QColor(0x84, 0x92, 0xa6), QSize(12, 8));
    // the hint "请选择操作员" in the grey of the password box's hint
    const auto markEmpty = [box = ui->Box_LoginUser] {
        box->setProperty("empty", box->currentIndex() < 0);
        // A dynamic property change does not restyle by itself; unpolish and polish make the
        // [empty="true"] rule take effect.
        box->style()->unpolish(box);
        box->style()->polish(box);
    };
    connect(ui->Box_LoginUser, &QComboBox::currentIndexChanged, this, markEmpty);
    // Run once now, since no index change has happened yet to trigger it.
    markEmpty();

    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_LoginUser::onLogin);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_LoginUser::onCancel);
    // Typing a password leaves remembered-token mode, so the typed password is sent.
    connect(ui->MaskEdit1, &QLineEdit::textEdited, this, [this] {
        if (useRememberedToken_)
            SetRememberedPlaceholder(false);
    });
    connect(ui->Box_LoginUser, &QComboBox::activated, this, [this] {
        // Choosing an operator other than the remembered one also drops the remembered token.
        if (useRememberedToken_ && ui->Box_LoginUser->currentText() != RememberedName)
            SetRememberedPlaceholder(false);
        ui->MaskEdit1->setFocus();
    });
}

TFrm_Clt_LoginUser::~TFrm_Clt_LoginUser() = default;

void TFrm_Clt_LoginUser::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    // A spontaneous show, such as a restore by the window system, repeats none of the setup.
    if (event->spontaneous())
        return;
    ui->LB_Ver->setText(QStringLiteral("V%1(Build%2)[A%3-S%4]")
                            .arg(VersionText())
                            .arg(gBuildNumber)
                            .arg(gDbSchemaVersion)
                            .arg(gVersionSNumber));
    // Lock mode offers only the current operator, with no code, and fixes both the choice and the
    // remember box. It reads no operator list.
    if (Mode == kLoginLock) {
        setWindowTitle(QStringLiteral("离开锁定"));
        operators_->setRowCount(0);
        operators_->appendRow({new QStandardItem(QString()), new QStandardItem(gOperatorName)});
        ui->Box_LoginUser->setCurrentIndex(0);
        ui->Box_LoginUser->setEnabled(false);
        ui->CheckBox1->setEnabled(false);
        ui->MaskEdit1->setFocus();
    }
    ui->LB_Title->setText(windowTitle());
    // An empty list means the preparation has not run yet; the busy and closing checks keep it
    // from starting twice.
    if (Mode != kLoginLock && !closing_ && !isBusy() && operators_->rowCount() == 0)
        StartPrepare();
}

void TFrm_Clt_LoginUser::StartPrepare()
{
    // Mode is copied, so the worker follows the mode that held when the work started.
    const int mode = Mode;
    workers().start(
        mode == kLoginStartup ? kUpgradeText : gWaitTextLoading,
        [this, mode](const WorkerLink &link) {
            if (mode == kLoginStartup) {
                // the upgrade logs its own failures and raises nothing; a
                // failure is told before the login, which goes on where the
                // program works on the version the database stays at
                const UpgradeResult upgraded = UpgradeDatabase();
                if (const QString failure = UpgradeFailureText(upgraded); !failure.isEmpty()) {
                    const bool ends = UpgradeEndsTheStart(upgraded);
                    link.ui([this, failure, ends] {
                        upgradeFailure_ = failure;
                        upgradeEnds_ = ends;
                    });
                    // When the failure ends the start, the operator list is not read; the
                    // finishing callback then closes the window.
                    if (ends)
                        return;
                }
                // After the upgrade, the busy text changes to the loading text for the rest of the
                // work.
                link.ui([this] { workers().setBusy(true, gWaitTextLoading); });
            }
            SqlConnection conn(gDbConnDefName);
            const QList<LoginOperator> list = ReadOperators(conn);
            RememberedLogin remembered;
            try {
                remembered = LoadRememberedLogin(conn);
            } catch (const std::exception &) {
                // a remembered login that cannot be read leaves the fields empty
            }
            link.ui([&, this] {
                ShowOperators(list);
                ShowRememberedLogin(remembered.name, remembered.tokenValid);
            });
        },
        [this] {
            // std::exchange clears the failure, so its message is shown only once.
            if (!upgradeFailure_.isEmpty()) {
                ShowInfoBox(std::exchange(upgradeFailure_, QString()));
                update(); // drawn afresh where the message stood
            }
            if (!upgradeEnds_) {
                FocusFirstField();
                return;
            }
            // closing_ is set first, so closeEvent lets the close through instead of asking again.
            closing_ = true; // the start ends as after 取消
            gLoginOwnerless = false;
            QDialog::reject(); // its worker is still returning
        });
}

QList<LoginOperator> TFrm_Clt_LoginUser::ReadOperators(SqlConnection &conn)
{
    try {
        // A failure is written to the error log and raised again as a WorkerFailure carrying the
        // operator-list message.
        return LoadLoginOperators(conn);
    } catch (const std::exception &e) {
        const QString failure = ExceptionText(e);
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), QStringLiteral("读取操作员名单失败：") + failure);
        // a full disk in the clerk's words, not the engine's "disk I/O error"
        const QString disk = StorageFailureText(e);
        // The storage wording from StorageFailureText replaces the exception text whenever it is
        // not empty.
        throw WorkerFailure(kOperatorListFailedText + (disk.isEmpty() ? failure : disk), true);
    }
}

// The list is read afresh at every drop-down: an operator added meanwhile is
// offered. The pop-up opens once the rows are in.
void TFrm_Clt_LoginUser::DropDownOperators()
{
    // Nothing happens while work runs, after closing has begun, in lock mode or while the combo is
    // disabled.
    if (isBusy() || closing_ || Mode == kLoginLock || !ui->Box_LoginUser->isEnabled())
        return;
    ui->Box_LoginUser->setFocus();
    workers().start(QString(), [this](const WorkerLink &link) {
        SqlConnection conn(gDbConnDefName);
        const QList<LoginOperator> list = ReadOperators(conn);
        link.ui([&, this] {
            ShowOperators(list);
            ShowOperatorPopup();
        });
    });
}

void TFrm_Clt_LoginUser::ShowOperators(const QList<LoginOperator> &operators)
{
    // The shown name is kept and looked up again after the reload. Qt::MatchFixedString compares
    // without regard to case, and a name that has disappeared leaves no operator chosen.
    const QString current = ui->Box_LoginUser->currentIndex() >= 0 ? ui->Box_LoginUser->currentText() : QString();
    operators_->setRowCount(0);
    for (const LoginOperator &op : operators) {
        QList<QStandardItem *> row{new QStandardItem(op.code), new QStandardItem(op.name),
                                   new QStandardItem(op.nameCode), new QStandardItem(op.department)};
        row[0]->setData(op.id, Qt::UserRole);
        operators_->appendRow(row);
    }
    ui->Box_LoginUser->setCurrentIndex(current.isEmpty() ? -1 : ui->Box_LoginUser->findText(current, Qt::MatchFixedString));
    // Does nothing until the pop-up's table exists.
    SizeOperatorColumns();
}

// The pop-up's table is made at the first drop-down: laying out its header
// at start-up loaded fonts that the login window never shows.
void TFrm_Clt_LoginUser::ShowOperatorPopup()
{
    if (!operatorView_) {
        // The combo box becomes the table's parent, and setView makes it the combo's pop-up.
        operatorView_ = new QTableView(ui->Box_LoginUser);
        operatorView_->setObjectName(QStringLiteral("PL_TwoQuery"));
        operatorView_->setSelectionBehavior(QAbstractItemView::SelectRows);
        operatorView_->verticalHeader()->hide();
        operatorView_->verticalHeader()->setDefaultSectionSize(30);
        operatorView_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        operatorView_->horizontalHeader()->setStretchLastSection(true);
        operatorView_->setShowGrid(false);
        operatorView_->setMinimumWidth(360);
        ui->Box_LoginUser->setView(operatorView_);
        SizeOperatorColumns();
    }
    ui->Box_LoginUser->showPopup();
}

void TFrm_Clt_LoginUser::SizeOperatorColumns()
{
    if (!operatorView_)
        return;
    // Each column gets 16 px beyond its content width, for example 40 px becomes 56 px, which
    // leaves room for the item padding in kStyle.
    operatorView_->resizeColumnsToContents();
    for (int c = 0; c < operators_->columnCount(); ++c)
        operatorView_->setColumnWidth(c, operatorView_->columnWidth(c) + 16);
}

void TFrm_Clt_LoginUser::SelectOperator(const QString &name)
{
    // A name not in the list gives -1, which clears the selection.
    ui->Box_LoginUser->setCurrentIndex(ui->Box_LoginUser->findText(name, Qt::MatchFixedString));
}

void TFrm_Clt_LoginUser::ShowRememberedLogin(const QString &name, bool tokenValid)
{
    // Set even when the name is empty, so FocusFirstField and StartLogin see no remembered
    // operator.
    RememberedName = name;
    if (name.isEmpty())
        return;
    SelectOperator(name);
    // The remembered name is kept only if it is in the operator list just read.
    if (ui->Box_LoginUser->currentIndex() < 0) {
        RememberedName.clear(); // that operator may no longer log in
        return;
    }
    ui->CheckBox1->setChecked(true);
    SetRememberedPlaceholder(tokenValid);
}

void TFrm_Clt_LoginUser::SetRememberedPlaceholder(bool on)
{
    useRememberedToken_ = on;
    // The password box is cleared, because StartLogin uses the token only when the password is
    // empty.
    if (on)
        ui->MaskEdit1->clear();
    ui->MaskEdit1->setPlaceholderText(on ? kRememberedHint : kPasswordHint);
}

void TFrm_Clt_LoginUser::FocusFirstField()
{
    // Focus goes to the operator when none is remembered, to the login button when the token can
    // log in, and otherwise to the password.
    if (RememberedName.isEmpty())
        ui->Box_LoginUser->setFocus();
    else if (useRememberedToken_)
        ui->BitBtn1->setFocus();
    else
        ui->MaskEdit1->setFocus();
}

void TFrm_Clt_LoginUser::onLogin()
{
    if (isBusy() || closing_)
        return;
    // An empty operator name is refused with a message before any work starts.
    if (ui->Box_LoginUser->currentText().isEmpty()) {
        ShowInfoBox(kLoginEmptyOperator);
        ui->Box_LoginUser->setFocus();
        return;
    }
    StartLogin();
}

void TFrm_Clt_LoginUser::StartLogin()
{
    LoginRequest request;
    request.mode = Mode;
    request.name = ui->Box_LoginUser->currentText();
    request.password = ui->MaskEdit1->text();
    // All three conditions must hold. For example, if "A" is remembered but "B" is chosen, the
    // flag is false and the empty password is sent for "B".
    request.useRememberedToken = useRememberedToken_ && request.password.isEmpty() && request.name == RememberedName;
    request.remember = ui->CheckBox1->isChecked();
    // Only lock mode passes the locked operator's id; every other mode passes 0.
    request.lockedOperatorId = Mode == kLoginLock ? gOperatorId : 0;
    workers().run<LoginResult>(
        kLoggingInText, [request] { return RunLogin(request); },
        [this](const LoginResult &result) {
            // An empty message means success: a notice is shown, if any, before the dialog closes.
            // On failure, the password is selected for retyping.
            if (result.message.isEmpty()) {
                if (!result.notice.isEmpty())
                    ShowInfoBox(result.notice);
                FinishLogin(result.op);
                return;
            }
            ShowInfoBox(result.message);
            ui->MaskEdit1->setFocus();
            ui->MaskEdit1->selectAll();
        });
}

void TFrm_Clt_LoginUser::FinishLogin(const OperatorInfo &op)
{
    // The operator is published before closing_ is set and the dialog is accepted.
    PublishOperator(op);
    closing_ = true;
    gLoginOwnerless = false;
    accept();
}

void TFrm_Clt_LoginUser::onCancel()
{
    if (isBusy() || closing_)
        return;
    const QString question = Mode == kLoginChangeOperator ? QStringLiteral("是否确定取消更换操作员？")
                                                          : QStringLiteral("是否确定退出系统？");
    if (!AskYesNo(this, question))
        return;
    // Cancelling in lock mode asks to quit the program, not just to close the window.
    quitRequested_ = Mode == kLoginLock;
    closing_ = true;
    gLoginOwnerless = false;
    reject();
}

void TFrm_Clt_LoginUser::closeEvent(QCloseEvent *event)
{
    // Once closing_ is set, the close goes through; before that, it is refused and turned into
    // onCancel, and it is silently dropped while work runs.
    if (closing_) {
        WorkerDialog::closeEvent(event);
        return;
    }
    // Closing from outside (the window manager) is the same as 取消.
    event->ignore();
    if (!isBusy())
        onCancel();
}

void TFrm_Clt_LoginUser::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape goes through the same confirmation as the cancel button.
        onCancel();
        return;
    default:
        WorkerDialog::keyPressEvent(event);
    }
}

bool TFrm_Clt_LoginUser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Box_LoginUser && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The press is consumed, so the combo's own pop-up does not open over the stale list.
        DropDownOperators();
        return true;
    }
    if (watched == ui->Box_LoginUser && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_F4 || key == Qt::Key_Space) {
            DropDownOperators();
            return true;
        }
    }
    // Links answer on release and never while work runs; the event still passes on to the base
    // filter.
    if (event->type() == QEvent::MouseButtonRelease && !isBusy()) {
        if (watched == ui->LB_Ver)
            ShowInfoBox(ui->LB_Ver->text());
        else if (watched == ui->LB_Copyright)
            ShowInfoBox(gCopyrightLine);
        else if (watched == ui->LB_OfficialURL)
            OpenAddress(QUrl(gOfficialUrl));
        else if (watched == ui->LB_UseDoc && !HelpFilePath().isEmpty())
            OpenLocalPath(HelpFilePath());
    }
    return WorkerDialog::eventFilter(watched, event);
}

void TFrm_Clt_LoginUser::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    WorkerDialog::mousePressEvent(event);
}

void TFrm_Clt_LoginUser::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - dragOffset_);
    WorkerDialog::mouseMoveEvent(event);
}
