#pragma once
#include <QPixmap>
#include <QString>

// The pictures of the login window, drawn rather than shipped: the banner at
// its left and the small logo beside its title.
QPixmap LoginBannerPixmap(const QSize &size, const QString &title, const QString &subtitle);
QPixmap LoginLogoPixmap(int side);
