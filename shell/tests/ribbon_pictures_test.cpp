#include "shell/main/commandicons.h"
#include "shell/main/commandtable.h"
#include "shell/main/ribbon.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Pixels that are not (almost) transparent.
int PaintedPixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int painted = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            painted += qAlpha(argb.pixel(x, y)) > 32 ? 1 : 0;
    return painted;
}

// Every ribbon button shows its command's large picture and every item of the
// application menu its small one, drawn from the shipped files (so the SVG
// support is there and no letter tile stands in); no two buttons of the
// ribbon share a picture.
TEST(RibbonPictures, EveryCommandShowsItsOwnPicture)
{
    MainRibbon ribbon;
    QHash<QString, QString> usedBy; // picture file -> caption
    for (const MainCommand &c : MainCommands()) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = CommandPicturePath(c);
        ASSERT_FALSE(path.isEmpty()) << "no picture for " << c.caption.toStdString();
        const bool inMenu = c.page == kApplicationMenuPage;
        EXPECT_TRUE(path.contains(inMenu ? QStringLiteral("/small/") : QStringLiteral("/large/"))) << path.toStdString();
        EXPECT_TRUE(path.endsWith(QStringLiteral(".svg")));

        const int size = inMenu ? 16 : 32;
        const QImage expected = QIcon(path).pixmap(size, size).toImage();
        ASSERT_EQ(expected.size(), QSize(size, size));
        EXPECT_GT(PaintedPixels(expected), size * size / 8);

        const QIcon shown = inMenu ? ribbon.menuAction(c.name)->icon() : ribbon.button(c.name)->icon();
        EXPECT_EQ(shown.pixmap(size, size).toImage(), expected);

        if (!inMenu) {
            const QString file = path.section(u'/', -1);
            EXPECT_FALSE(usedBy.contains(file)) << file.toStdString() << " also stands for "
                                                << usedBy.value(file).toStdString();
            usedBy.insert(file, c.caption);
        }
    }
    // A command that has no picture of its own falls back to a tile.
    MainCommand unknown;
    unknown.name = QStringLiteral("B_X_NotACommand");
    EXPECT_TRUE(CommandPicturePath(unknown).isEmpty());
    EXPECT_TRUE(CommandPicture(unknown).isNull());
}

// The ribbon with its pictures, every page one under the other, and the open
// application menu, for a person to look at: build/screenshots/ribbon.png and
// ribbon_menu.png.
TEST(RibbonPictures, Screenshot)
{
    MainRibbon ribbon;
    ribbon.resize(1100, ribbon.sizeHint().height());
    ribbon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ribbon));

    QList<QImage> pages;
    for (int i = 0; i < ribbon.pageTitles().size(); ++i) {
        ribbon.setCurrentPage(i);
        pages << ribbon.grab().toImage();
    }
    int height = 0;
    for (const QImage &p : pages)
        height += p.height();
    QImage sheet(pages.first().width(), height, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 0;
    for (const QImage &p : pages) {
        painter.drawImage(0, y, p);
        y += p.height();
    }
    painter.end();

    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    ASSERT_TRUE(sheet.save(out + QStringLiteral("/ribbon.png")));

    QMenu *menu = ribbon.applicationMenu();
    menu->popup(ribbon.applicationButton()->mapToGlobal(QPoint(0, ribbon.applicationButton()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_TRUE(menu->grab().save(out + QStringLiteral("/ribbon_menu.png")));
    menu->close();
}

} // namespace
