#pragma once
// Small helpers shared by the registry window tests.
#include <QDir>
#include <QWidget>

// Writes what the widget shows to <build>/screenshots/<name>.
inline void SaveScreenshot(QWidget &widget, const char *name)
{
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    widget.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/") + QString::fromLatin1(name));
}
