#pragma once
// Answers the windows of the start-up as an operator would: logs in as
// `name`, leaves the company request with 下次再说, and once the main window
// shows, idle and with no modal window over it, runs `atMain` (by default:
// ends the message loop without the closing question). `onModal` is offered
// every other modal window first (true: it took care of it).
#include "admin/ui/frm_clt_userinfo.h"
#include "shell/login/frm_clt_loginuser.h"
#include "shell/main/frm_main.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

class StartupDriver {
public:
    StartupDriver(QString name, QString password, std::function<void(TFrm_Main *)> atMain = {},
                  std::function<bool(QWidget *)> onModal = {})
        : name_(std::move(name)), password_(std::move(password)), atMain_(std::move(atMain)),
          onModal_(std::move(onModal))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
        timer_.start();
    }
    QStringList seen; // what was shown, in order

private:
    void step()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *login = qobject_cast<TFrm_Clt_LoginUser *>(modal); login && !login->isBusy() && !loggedIn_) {
            loggedIn_ = true;
            seen << login->windowTitle();
            auto *box = login->findChild<QComboBox *>("Box_LoginUser");
            box->setCurrentIndex(box->findText(name_));
            login->findChild<QLineEdit *>("MaskEdit1")->setText(password_);
            login->findChild<QPushButton *>("BitBtn1")->click();
        } else if (auto *company = qobject_cast<TFrm_Clt_UserInfo *>(modal); company && !company->isBusy()) {
            auto *later = company->findChild<QPushButton *>("BitBtn1");
            seen << company->windowTitle() + "|" + later->text();
            later->click();
        } else if (modal && onModal_ && onModal_(modal)) {
        } else if (TFrm_Main *main = MainWindow(); main && main->isVisible() && !modal && !main->isBusy()
                                                       && !mainSeen_) {
            mainSeen_ = true;
            seen << "main window";
            if (!atMain_) {
                QCoreApplication::exit(0); // leaves the loop without the closing question
                return;
            }
            QTimer::singleShot(0, main, [this, main] { atMain_(main); });
        }
    }
    QString name_, password_;
    std::function<void(TFrm_Main *)> atMain_;
    std::function<bool(QWidget *)> onModal_;
    bool loggedIn_ = false, mainSeen_ = false;
    QTimer timer_;
};
