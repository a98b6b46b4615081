#pragma once
#include <QHash>
#include <QWidget>

class QMenu;
class QStackedWidget;
class QButtonGroup;
class QToolButton;
class QAction;
class QIcon;

// The program's icon: a blue tile with "物".
QIcon ApplicationIcon();

// The main window's ribbon: an application button "系统" with its menu, a
// row of tabs and, per tab, groups of large buttons. Built from the command
// table; every button and menu item carries the command's name as its object
// name and reports its clicks through commandTriggered.
class MainRibbon : public QWidget {
    Q_OBJECT
public:
    explicit MainRibbon(QWidget *parent = nullptr);

    QToolButton *button(const QString &commandName) const { return buttons_.value(commandName); }
    QAction *menuAction(const QString &commandName) const { return menuActions_.value(commandName); }
    QMenu *applicationMenu() const { return menu_; }
    QToolButton *applicationButton() const { return appButton_; }
    QStringList pageTitles() const;
    void setCurrentPage(int index);
    int currentPage() const;

signals:
    void commandTriggered(const QString &commandName);

private:
    QWidget *buildPage(const QString &page);

    QToolButton *appButton_ = nullptr;
    QMenu *menu_ = nullptr;
    QButtonGroup *tabs_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QHash<QString, QToolButton *> buttons_;
    QHash<QString, QAction *> menuActions_;
};
