/*
 * Builds the program icon and the main window's ribbon from the command table. Each page of
 * RibbonPages gets a checkable tab button and a stacked page of large buttons, and commands of the
 * application-menu page become items of the application button's menu. Every button and menu item
 * emits commandTriggered with its command's name and is kept in a hash under that name. Icons come
 * from CommandPicture, with a drawn tile as the fallback.
 */
#include "shell/main/ribbon.h"

#include "shell/main/commandicons.h"
#include "shell/main/commandtable.h"

#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Draws a rounded square with a gradient running from a lighter shade down to base, and the glyph
// in bold white on top. It does this at 16, 32 and 64 pixels, so each common size has its own
// sharp pixmap.
QIcon Tile(const QString &glyph, const QColor &base)
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, size);
        g.setColorAt(0, base.lighter(125));
        g.setColorAt(1, base);
        QPainterPath path;
        // The inset is one sixteenth of the side: a 32-pixel tile is inset 2 pixels, leaving a
        // 28-pixel square with corners of radius 6.4.
        const qreal m = size / 16.0;
        path.addRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), size / 5.0, size / 5.0);
        p.fillPath(path, g);
        p.setPen(Qt::white);
        QFont f = p.font();
        // The glyph is 55 percent of the side high, so a 32-pixel tile gets a 17-pixel glyph.
        f.setPixelSize(int(size * 0.55));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The command's picture; a tile with its first character for a command that
// has none yet.
QIcon CommandIcon(const MainCommand &c)
{
    const QIcon picture = CommandPicture(c);
    // An empty caption gives an empty left(1), so the tile has no glyph.
    return picture.isNull() ? Tile(c.caption.left(1), QColor(46, 117, 182)) : picture;
}

// A tile drawn when a picture of it is first asked for: the program's icon
// is set before the first window, and on a platform that shows no window
// icons (or until the window system asks) no glyph is drawn for it.
class LazyTileEngine : public QIconEngine {
public:
    LazyTileEngine(const QString &glyph, const QColor &base) : glyph_(glyph), base_(base) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        tile().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return tile().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The scale is passed on, so high-density screens get a pixmap drawn at the scaled size.
        return tile().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return tile().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return tile().availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new LazyTileEngine(*this); }

private:
    // Draws the tile on the first request and keeps it; every later paint, pixmap or size query
    // reuses it.
    const QIcon &tile()
    {
        if (tile_.isNull())
            tile_ = Tile(glyph_, base_);
        return tile_;
    }

    QString glyph_;
    QColor base_;
    QIcon tile_;
};

} // namespace

QIcon ApplicationIcon()
{
    // The QIcon takes ownership of the engine.
    return QIcon(new LazyTileEngine(QStringLiteral("物"), QColor(46, 117, 182)));
}

namespace {

QFrame *VerticalLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setObjectName(QStringLiteral("ribbonSeparator"));
    return line;
}

} // namespace

MainRibbon::MainRibbon(QWidget *parent) : QWidget(parent)
{
    // This object name is the root selector of the style sheet below. WA_StyledBackground is
    // needed for the sheet to paint this widget's own background and border.
    setObjectName(QStringLiteral("dxRibbon1"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#dxRibbon1 { background: #dfe9f5; border-bottom: 1px solid #a9bfd6; }"
        "QToolButton#ribbonTab { padding: 4px 16px; color: #1e3a5f; background: transparent;"
        "  border: 1px solid transparent; border-bottom: none; }"
        "QToolButton#ribbonTab:checked { background: #f7fafd; border-color: #a9bfd6; }"
        "QToolButton#ribbonTab:hover:!checked { background: #eaf1f9; }"
        "#ribbonPages { background: #f7fafd; border-top: 1px solid #a9bfd6; }"
        "#ribbonPages QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px 4px;"
        "  color: #1b2b3d; min-width: 58px; }"
        "#ribbonPages QToolButton:hover { background: #fde9b0; border-color: #e8c35d; }"
        "#ribbonPages QToolButton:pressed { background: #f9d67a; }"
        "#ribbonSeparator { color: #c5d3e3; }"
        "#dxBarApplicationMenu1Button { background: #2e75b6; color: white; font-weight: bold; border: none;"
        "  padding: 4px 18px; }"
        "#dxBarApplicationMenu1Button:hover { background: #3b86cc; }"
        "#dxBarApplicationMenu1Button::menu-indicator { image: none; }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    appButton_ = new QToolButton(this);
    appButton_->setObjectName(QStringLiteral("dxBarApplicationMenu1Button"));
    appButton_->setText(kApplicationMenuPage);
    // InstantPopup opens the menu on any click, since the button has no action of its own.
    appButton_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("dxBarApplicationMenu1"));
    appButton_->setMenu(menu_);
    top->addWidget(appButton_);
    // The group is exclusive, so checking one tab unchecks the previously checked one.
    tabs_ = new QButtonGroup(this);
    tabs_->setExclusive(true);
    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(2);
    top->addLayout(tabRow);
    top->addStretch(1);
    outer->addLayout(top);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("ribbonPages"));
    outer->addWidget(pages_);

    for (const QString &page : RibbonPages()) {
        auto *tab = new QToolButton(this);
        tab->setObjectName(QStringLiteral("ribbonTab"));
        tab->setText(page);
        tab->setCheckable(true);
        // The id equals the index this tab's page gets in the stack on the next line, so an id
        // from idClicked is directly a page index.
        tabs_->addButton(tab, pages_->count());
        tabRow->addWidget(tab);
        pages_->addWidget(buildPage(page));
    }
    // The first tab starts checked to match the stack, which shows its first page.
    tabs_->button(0)->setChecked(true);
    connect(tabs_, &QButtonGroup::idClicked, pages_, &QStackedWidget::setCurrentIndex);

    // The application-menu commands are taken in table order. A separator goes wherever the group
    // changes between one such command and the next: groups 1, 1, 2 give two items, a separator
    // and one item.
    int lastGroup = -1;
    for (const MainCommand &c : MainCommands()) {
        if (c.page != kApplicationMenuPage)
            continue;
        if (lastGroup >= 0 && c.group != lastGroup)
            menu_->addSeparator();
        lastGroup = c.group;
        QAction *a = menu_->addAction(CommandIcon(c), c.caption);
        a->setObjectName(c.name);
        const QString name = c.name;
        connect(a, &QAction::triggered, this, [this, name] { emit commandTriggered(name); });
        menuActions_.insert(c.name, a);
    }
}

// Lays out one page with that page's commands in table order, as 32-pixel icons with text beneath.
// A spacing-wrapped vertical line goes wherever the group changes, and a final stretch keeps the
// buttons packed to the left.
QWidget *MainRibbon::buildPage(const QString &page)
{
    auto *w = new QWidget(pages_);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    int lastGroup = -1;
    for (const MainCommand &c : MainCommands()) {
        if (c.page != page)
            continue;
        if (lastGroup >= 0 && c.group != lastGroup) {
            row->addSpacing(3);
            row->addWidget(VerticalLine(w));
            row->addSpacing(3);
        }
        lastGroup = c.group;
        auto *b = new QToolButton(w);
        b->setObjectName(c.name);
        b->setText(c.caption);
        b->setIcon(CommandIcon(c));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        const QString name = c.name;
        connect(b, &QToolButton::clicked, this, [this, name] { emit commandTriggered(name); });
        // If a name occurs twice in the table, button() returns only the last button made for it.
        buttons_.insert(c.name, b);
        row->addWidget(b);
    }
    row->addStretch(1);
    return w;
}

QStringList MainRibbon::pageTitles() const
{
    QStringList out;
    for (QAbstractButton *b : tabs_->buttons())
        out << b->text();
    return out;
}

void MainRibbon::setCurrentPage(int index)
{
    // An index with no tab is ignored. Otherwise the page is set here too, because checking the
    // button in code emits no idClicked.
    if (QAbstractButton *b = tabs_->button(index)) {
        b->setChecked(true);
        pages_->setCurrentIndex(index);
    }
}

int MainRibbon::currentPage() const
{
    return pages_->currentIndex();
}
