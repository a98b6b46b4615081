#pragma once
// Stands in for the web browser and the file opener: QDesktopServices hands
// it the addresses of the schemes it is set up for.
#include <QList>
#include <QObject>
#include <QUrl>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};
