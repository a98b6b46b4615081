#pragma once
#include "shell/window/eventfilterguard.h"
#include "core/auth/login.h"

#include "shell/dialogs/workerdialog.h"

#include <QPoint>

#include <memory>

class QStandardItemModel;
class QTableView;
class SqlConnection;

namespace Ui {
class TFrm_Clt_LoginUser;
}

// The login window (系统登陆), in three situations chosen by Mode before it is
// shown modally: 1 start-up (applies pending database upgrades first; a
// failed upgrade is told with its reason and what to do, and the start ends
// there when the program cannot work on the version the database stays
// at), 2
// change of operator, 3 lock (离开锁定: only the current operator). A
// successful login publishes the operator (PublishOperator, which sets
// gLoggedIn) and closes the window; the creator reads gLoggedIn afterwards.
//
// "记住密码" shows the remembered operator with a placeholder in the password
// box; the login then goes by this computer's token (core/auth/rememberedlogin.h).
// Typing a password or picking another operator drops the placeholder.
//
// The numbered controls of forms/TFrm_Clt_LoginUser.ui:
//   Image1 the banner artwork   Image2 the logo   MaskEdit1 密码
//   CheckBox1 记住密码          BitBtn1 登陆 -> onLogin   BitBtn2 取消 -> onCancel
class TFrm_Clt_LoginUser : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_LoginUser(QWidget *owner = nullptr);
    ~TFrm_Clt_LoginUser() override;

    int Mode = kLoginStartup;
    QString RememberedName;

    // Mode 3: the operator chose to leave the program (取消, then Yes). The
    // creator then shuts the program down.
    bool QuitRequested() const { return quitRequested_; }
    // The password box shows the remembered placeholder.
    bool usesRememberedLogin() const { return useRememberedToken_; }

    void onLogin(); // 登陆
    void onCancel(); // 取消

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartPrepare();
    // The operators who may log in; a failure is logged and raised for the
    // window's workers to show (worker thread).
    static QList<LoginOperator> ReadOperators(SqlConnection &conn);
    void DropDownOperators();
    void StartLogin();
    void FocusFirstField();
    void ShowOperators(const QList<LoginOperator> &operators);
    void ShowOperatorPopup();
    void SizeOperatorColumns();
    void ShowRememberedLogin(const QString &name, bool tokenValid);
    void SetRememberedPlaceholder(bool on);
    void SelectOperator(const QString &name);
    void FinishLogin(const OperatorInfo &op);

    std::unique_ptr<Ui::TFrm_Clt_LoginUser> ui;
    QStandardItemModel *operators_ = nullptr;
    QTableView *operatorView_ = nullptr; // the pop-up's table, made at the first drop-down
    bool useRememberedToken_ = false;
    bool quitRequested_ = false;
    bool closing_ = false;
    QString upgradeFailure_; // what the start-up upgrade's failure tells the clerk
    bool upgradeEnds_ = false; // and the start ends after it (the program cannot work on that version)
    QPoint dragOffset_;
    EventFilterGuard filterGuard_{this}; // the last member: see eventfilterguard.h
};
