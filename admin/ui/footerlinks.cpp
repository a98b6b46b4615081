#include "admin/ui/footerlinks.h"

#include "core/globals.h"
#include "core/util/infobox.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QUrl>

namespace {

class ClickFilter : public QObject {
public:
    ClickFilter(QLabel *label, std::function<void()> action) : QObject(label), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

void OnLabelClick(QLabel *label, std::function<void()> action)
{
    label->installEventFilter(new ClickFilter(label, std::move(action)));
    label->setCursor(Qt::PointingHandCursor);
}

void SetUpFooterLinks(QLabel *notice, QLabel *officialUrl)
{
    notice->setText(gCopyrightShort);
    officialUrl->setText(gOfficialUrl);
    OnLabelClick(notice, [] { ShowInfoBox(gCopyrightLine); });
    OnLabelClick(officialUrl, [] { QDesktopServices::openUrl(QUrl(gOfficialUrl)); });
}
