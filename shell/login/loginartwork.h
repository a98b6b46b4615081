#pragma once
#include <QFont>
#include <QPixmap>
#include <QString>

// The pictures of the login window, drawn rather than shipped: the banner at
// its left (its text in `font`'s family) and the small logo beside its title.
QPixmap LoginBannerPixmap(const QSize &size, const QString &title, const QString &subtitle, const QFont &font);
QPixmap LoginLogoPixmap(int side);
