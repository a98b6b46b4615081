#include "shell/dialogs/waitloading.h"

#include "core/globals.h"
#include "ui_TFrm_WaitLoading1.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

TFrm_WaitLoading1::TFrm_WaitLoading1(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), ui(new Ui::TFrm_WaitLoading1)
{
    ui->setupUi(this);
    Timer_Run = new QTimer(this);
    Timer_Run->setObjectName(QStringLiteral("Timer_Run"));
    setFixedSize(450, 180);
    setWindowOpacity(234.0 / 255.0);
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(ui->BtnSkip, &QPushButton::clicked, this, [this] {
        const std::function<void()> skip = std::move(onSkip_);
        setSkipAction({});
        if (skip)
            skip();
    });
    StartAnimation();
}

TFrm_WaitLoading1::~TFrm_WaitLoading1()
{
    delete ui;
}

void TFrm_WaitLoading1::StartAnimation()
{
    ui->ActivityIndicator1->start();
}

void TFrm_WaitLoading1::setSkipAction(std::function<void()> onSkip)
{
    onSkip_ = std::move(onSkip);
    ui->BtnSkip->setVisible(bool(onSkip_));
}

void TFrm_WaitLoading1::StopAnimation()
{
    setSkipAction({});
    ui->LB_Content->setText(QString());
    ui->ActivityIndicator1->stop();
}

bool TFrm_WaitLoading1::isAnimating() const
{
    return ui->ActivityIndicator1->isAnimating();
}

void TFrm_WaitLoading1::setText(const QString &text)
{
    ui->LB_Content->setText(text);
}

QString TFrm_WaitLoading1::text() const
{
    return ui->LB_Content->text();
}

void TFrm_WaitLoading1::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // clicks on the busy window do nothing
}

TFrm_WaitLoading1 &SharedWaitWindow()
{
    static TFrm_WaitLoading1 *shared = new TFrm_WaitLoading1;
    return *shared;
}

void ShowBusy(QWidget *window, bool on, const QString &text, TFrm_WaitLoading1 *busy)
{
    TFrm_WaitLoading1 &w = busy ? *busy : SharedWaitWindow();
    if (on) {
        w.StartAnimation();
        w.setText(text);
        w.show();
        w.raise();
        w.repaint();
        if (window)
            window->setEnabled(false);
    } else {
        w.StopAnimation();
        w.hide();
        if (window) {
            window->setEnabled(true);
            window->activateWindow();
            window->setFocus();
        }
    }
}
