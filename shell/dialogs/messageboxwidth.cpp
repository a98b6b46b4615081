#include "shell/dialogs/messageboxwidth.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// The title bar's icon, its buttons (minimise, maximise, close) and margins.
constexpr int kTitleBarChrome = 160;

} // namespace

int TitleBarWidth(const QString &title)
{
    // Title bars use a bold face a little larger than the text's.
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.1);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarChrome;
}

void WidenForTitle(QMessageBox &box)
{
    // QMessageBox sizes itself from its layout's minimum width: a spacer row
    // under its contents carries the title's width.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
