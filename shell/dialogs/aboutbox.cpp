#include "shell/dialogs/aboutbox.h"

#include "core/globals.h"
#include "ui_TFrm_About.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

// Paints a diagonal blue gradient, four translucent white rings centred 70 px from the right edge
// (radii 150 down to 54, alpha 18 up to 36), the product name centred 13 px above the middle and a
// subtitle just below it.
QPixmap bannerPixmap(const QSize &size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(52, 96, 160));
    g.setColorAt(1, QColor(96, 148, 206));
    p.fillRect(pm.rect(), g);
    // A few soft rings on the right.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(255, 255, 255, 18 + i * 6));
        const int r = 150 - i * 32;
        p.drawEllipse(QPoint(size.width() - 70, size.height() / 2), r, r);
    }
    QFont title = p.font();
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(28, 0, size.width() - 28, size.height() - 26), Qt::AlignLeft | Qt::AlignVCenter, gProductName);
    QFont sub = p.font();
    sub.setPixelSize(14);
    sub.setBold(false);
    p.setFont(sub);
    p.setPen(QColor(230, 238, 250));
    p.drawText(QRect(30, size.height() / 2 + 12, size.width() - 30, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("房屋 · 业主 · 收费 · 收据"));
    return pm;
}

} // namespace

QString VersionLabelText()
{
    // Version 1.2, build 345, schema 7 and S number 2 give "V1.2(Build345)[A7-S2]".
    return QStringLiteral("V") + VersionText() + QStringLiteral("(Build") + QString::number(gBuildNumber) +
           QStringLiteral(")[A") + QString::number(gDbSchemaVersion) + QStringLiteral("-S") +
           QString::number(gVersionSNumber) + QStringLiteral("]");
}

TFrm_About::TFrm_About(QWidget *parent) : QDialog(parent), ui(new Ui::TFrm_About)
{
    ui->setupUi(this);
    setFixedSize(546, 358);
    // The banner is as wide as the fixed 546-pixel dialog.
    ui->Image1->setPixmap(bannerPixmap(QSize(546, 150)));
    ui->LB_Maker->setText(gCopyrightShort);
    ui->LB_Copyright->setText(gCopyrightLine);
    ui->LB_OfficialURL->setText(gOfficialUrl);
    ui->LB_OfficialURL->setCursor(Qt::PointingHandCursor);
    ui->LB_OfficialURL->installEventFilter(this);
}

TFrm_About::~TFrm_About()
{
    delete ui;
}

void TFrm_About::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->LB_Ver->setText(VersionLabelText());
}

bool TFrm_About::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse release on the link label copies its text and opens the official address; returning
    // true keeps the label from receiving that event.
    if (watched == ui->LB_OfficialURL && event->type() == QEvent::MouseButtonRelease) {
        QGuiApplication::clipboard()->setText(ui->LB_OfficialURL->text());
        QDesktopServices::openUrl(QUrl::fromUserInput(gOfficialUrl));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
