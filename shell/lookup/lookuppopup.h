#pragma once
#include <QFrame>
#include <QLineEdit>
#include <QPointer>

// The drop-down that shows a host's lookup panel (the panel that carries a
// lookup frame) below a box or a grid cell. Several boxes share one panel:
// it is lent to the drop-down while it is open and goes back to its home
// parent, hidden, when the drop-down closes.
class LookupPopup : public QFrame {
    Q_OBJECT
public:
    // Opens `panel` below `anchorRect` (in `anchor`'s coordinates) at the
    // panel's own size; the drop-down is a child window of anchor's window.
    static LookupPopup *open(QWidget *panel, QWidget *anchor, const QRect &anchorRect);
    // Closes the drop-down that holds `widget`, if any.
    static void closeHolding(QWidget *widget);
    // The drop-down that holds `widget`, or nullptr.
    static LookupPopup *holding(QWidget *widget);

    ~LookupPopup() override;
    QWidget *panel() const { return panel_; }

signals:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    LookupPopup(QWidget *panel, QWidget *parent);
    void giveBack();

    QPointer<QWidget> panel_;
    QPointer<QWidget> home_;
};

// A box that is filled only by its drop-down (typing off): it shows the
// picked text and keeps the picked key in its tag. Before the drop-down
// opens it emits initPopup, where the host prepares the lookup frame on its
// panel. The down arrow, Alt+Down, F4 and the box's button open it.
class PopupEditBox : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int tag READ tag WRITE setTag)
public:
    explicit PopupEditBox(QWidget *parent = nullptr);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    void setPopupControl(QWidget *panel) { panel_ = panel; }
    QWidget *popupControl() const { return panel_; }

    void showPopup();
    void closePopup();
    bool isPopupVisible() const { return popup_ && popup_->isVisible(); }

signals:
    void initPopup();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int tag_ = 0;
    QPointer<QWidget> panel_;
    QPointer<LookupPopup> popup_;
};

// The tag of a host control: PopupEditBox's own, a "tag" property on any
// other widget (0 when none).
int ControlTag(const QWidget *control);
void SetControlTag(QWidget *control, int tag);
