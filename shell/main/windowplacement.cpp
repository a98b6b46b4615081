#include "shell/main/windowplacement.h"

#include "shell/login/desktopcompositing.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace {

// A title bar and a thin border: the frame assumed until one has been seen.
const QMargins kUsualFrame(1, 24, 1, 1);
// The frame last seen around one of the program's framed windows.
QMargins gSeenFrame;

// Marks a shown window whose frame has not been checked yet.
const char kCheckFrameProperty[] = "placementCheckFrame";

bool Placeable(const QWidget *w)
{
    if (!w || !w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

bool Frameless(const QWidget *w)
{
    return w->windowFlags() & Qt::FramelessWindowHint;
}

bool StretchedOverTheScreen(const QWidget *w)
{
    return w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// Sets the client rectangle without this rule acting on the resize again.
bool gPlacing = false;
void SetClientRect(QWidget *w, const QRect &rect)
{
    if (w->geometry() == rect)
        return;
    gPlacing = true;
    w->setGeometry(rect);
    gPlacing = false;
}

// Once the window manager has framed a shown window: the window is told
// where it really is, and a frame that pokes out of the available area (the
// frame estimated before showing may have been smaller than the real one) is
// pulled back in.
void CheckFramedWindow(QWidget *w)
{
    QWindow *window = w->windowHandle();
    const std::optional<QMargins> announced = WindowSystemFrame(window);
    if (!announced && !Frameless(w) && DesktopFramesWindows())
        return; // not framed yet: the next exposure checks again
    w->setProperty(kCheckFrameProperty, QVariant());
    const QMargins frame = announced.value_or(QMargins());
    if (!frame.isNull())
        gSeenFrame = frame;
    // A window manager that placed a window without telling where (a
    // frameless window under openbox) leaves it believing it sits elsewhere,
    // and its drop-downs and messages open beside it.
    const std::optional<QPoint> real = WindowSystemPosition(window);
    if (real && *real != window->position())
        window->setPosition(*real);
    if (StretchedOverTheScreen(w))
        return; // the window manager sizes those
    const QRect area = AvailableScreenArea(w);
    const QRect client(real.value_or(window->position()), w->size());
    if (area.isEmpty() || area.contains(client + frame))
        return;
    const QPoint at = client.topLeft();
    SetClientRect(w, PlacedClientRect(w->size(), frame, area, QRect(), &at));
}

// A shown window the window manager has resized (given back the size it
// had before it was maximised, say: a double click on its title) is checked
// by the frame it really has. The program gave that size before the frame
// was known, and a window maximised by the manager may not even be known as
// maximised here (its size was set while it was), so every such resize is
// checked, not only a change of state; a move alone (a drag) is left as the
// person made it.
void CheckResizedWindow(QWidget *w)
{
    if (Placeable(w) && w->isVisible() && !StretchedOverTheScreen(w) && !w->isMinimized() &&
        !w->property(kCheckFrameProperty).toBool())
        CheckFramedWindow(w);
}

class WindowPlacer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous() && watched->isWidgetType()) {
                auto *w = static_cast<QWidget *>(watched);
                if (Placeable(w)) {
                    PlaceWindowOnScreen(w);
                    w->setProperty(kCheckFrameProperty, true);
                }
            }
            break;
        case QEvent::Resize:
            if (!gPlacing && watched->isWidgetType()) {
                auto *w = static_cast<QWidget *>(watched);
                // resized by its own show handler, before the window system shows it
                if (w->isWindow() && w->property(kCheckFrameProperty).toBool() && w->windowHandle()
                    && !w->windowHandle()->isExposed())
                    PlaceWindowOnScreen(w);
                else if (w->isWindow() && event->spontaneous())
                    CheckResizedWindow(w);
            }
            break;
        case QEvent::WindowStateChange:
            // restored from maximised: the new size may have come before
            if (watched->isWidgetType()) {
                const auto *change = static_cast<QWindowStateChangeEvent *>(event);
                if (change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                    CheckResizedWindow(static_cast<QWidget *>(watched));
            }
            break;
        case QEvent::Expose:
            if (auto *window = qobject_cast<QWindow *>(watched); window && window->isExposed()) {
                QWidget *w = QWidget::find(window->winId());
                if (w && w->property(kCheckFrameProperty).toBool())
                    CheckFramedWindow(w);
            }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

QRect AvailableScreenArea(const QWidget *window)
{
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen *screen = parent && parent->isVisible() ? parent->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins WindowFrameMargins(const QWidget *window)
{
    if (window->isVisible()) {
        if (const std::optional<QMargins> own = WindowSystemFrame(window->windowHandle()))
            return *own;
    }
    if (Frameless(window) || !DesktopFramesWindows())
        return QMargins();
    return gSeenFrame.isNull() ? kUsualFrame : gSeenFrame;
}

QRect PlacedClientRect(QSize size, const QMargins &frame, const QRect &area, const QRect &centreOn,
                       const QPoint *keepAt)
{
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize client = size.boundedTo(area.size() - frameSize).expandedTo(QSize(1, 1));
    const QSize outer = client + frameSize;
    QPoint at;
    if (keepAt) {
        at = *keepAt - QPoint(frame.left(), frame.top());
    } else {
        const QRect on = centreOn.isEmpty() ? area : centreOn;
        at = QPoint(on.x() + (on.width() - outer.width()) / 2, on.y() + (on.height() - outer.height()) / 2);
    }
    at.setX(qBound(area.left(), at.x(), area.x() + area.width() - outer.width()));
    at.setY(qBound(area.top(), at.y(), area.y() + area.height() - outer.height()));
    return QRect(at + QPoint(frame.left(), frame.top()), client);
}

void PlaceWindowOnScreen(QWidget *window)
{
    if (!Placeable(window) || (window->windowState() & Qt::WindowFullScreen))
        return;
    const QRect area = AvailableScreenArea(window);
    if (area.isEmpty())
        return;
    const QMargins frame = WindowFrameMargins(window);
    if (window->windowState() & Qt::WindowMaximized) {
        // the whole area: a window manager maximises it itself, and without
        // one this is all the maximising there is
        SetClientRect(window, area - frame);
        return;
    }
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect centreOn =
        parent && parent->isVisible() ? parent->geometry() + WindowFrameMargins(parent) : QRect();
    const QPoint at = window->geometry().topLeft();
    SetClientRect(window, PlacedClientRect(window->size(), frame, area, centreOn,
                                           window->testAttribute(Qt::WA_Moved) ? &at : nullptr));
}

void InstallWindowPlacement()
{
    static QPointer<WindowPlacer> placer;
    if (!placer)
        placer = new WindowPlacer(qApp);
    qApp->installEventFilter(placer);
}
