#include "admin/ui/footerlinks.h"

#include "core/globals.h"
#include "core/util/infobox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

void SetUpFooterLinks(QLabel *notice, QLabel *officialUrl)
{
    notice->setText(gCopyrightShort);
    officialUrl->setText(gOfficialUrl);
    OnLabelClick(notice, [] { ShowInfoBox(gCopyrightLine); });
    OnLabelClick(officialUrl, [] { QDesktopServices::openUrl(QUrl(gOfficialUrl)); });
}
