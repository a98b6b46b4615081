#pragma once
#include <QTextBrowser>

// The page view of the welcome window. Only the generated page is shown
// here: it is read in code page 936, as it was written, whatever the page
// view would guess; links are not followed by the view itself (the window
// dispatches them).
class WelcomeBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit WelcomeBrowser(QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
};
