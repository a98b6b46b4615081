#include "receipts/printerdevice.h"

#include "core/programfiles.h"

#include <QSet>
#include <QUrl>

#include <cups/cups.h>

#include <memory>

namespace {

// A CUPS connection of its own whose every wait ends after its time.
struct HttpClose {
    void operator()(http_t *http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
struct IppDelete {
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// The timeout callback: 0 ends the wait.
int GiveUp(http_t *, void *) { return 0; }

// Get-Printer-Attributes of the printer or class at `resource`
// ("/printers/x", "/classes/x").
Ipp AskAttributes(http_t *http, const QByteArray &resource)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                    resource.constData());
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char *const wanted[] = {"device-uri", "member-names", "printer-type"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    return Ipp(cupsDoRequest(http, request, "/")); // takes the request
}

} // namespace

PrinterDevice AskPrinterDevice(const QString &printer, int timeoutMs)
{
    PrinterDevice device;
    const char *server = cupsServer();
    Http http(httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr));
    if (!http) {
        device.error = QStringLiteral("无法连接打印服务（%1）").arg(QString::fromLocal8Bit(server));
        return device;
    }
    httpSetTimeout(http.get(), timeoutMs / 1000.0, GiveUp, nullptr);
    const QByteArray name = printer.toUtf8();
    for (const char *kind : {"/printers/", "/classes/"}) {
        Ipp answer = AskAttributes(http.get(), kind + name);
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_NOT_FOUND)
            continue;
        if (!answer || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            device.error = QStringLiteral("打印服务未回答（%1）").arg(QString::fromUtf8(cupsLastErrorString()));
            return device;
        }
        device.known = true;
        if (ipp_attribute_t *uri = ippFindAttribute(answer.get(), "device-uri", IPP_TAG_URI))
            device.uri = QString::fromUtf8(ippGetString(uri, 0, nullptr));
        if (ipp_attribute_t *members = ippFindAttribute(answer.get(), "member-names", IPP_TAG_NAME))
            for (int i = 0; i < ippGetCount(members); ++i)
                device.members << QString::fromUtf8(ippGetString(members, i, nullptr));
        return device;
    }
    return device; // not a printer of this server
}

QString FileDevicePath(const QString &deviceUri, bool decoded)
{
    const QUrl url(deviceUri);
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return {};
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {}; // another computer's file
    if (decoded)
        return url.path(QUrl::FullyDecoded);
    // as written: QUrl would decode what needs no encoding ("%54" is "T")
    QString rest = deviceUri.mid(deviceUri.indexOf(u':') + 1);
    if (rest.startsWith(QLatin1String("//")))
        rest = rest.mid(rest.indexOf(u'/', 2));
    return rest.section(u'?', 0, 0).section(u'#', 0, 0);
}

QString PrinterDeviceRefusal(const QString &printer)
{
    // a class prints on its members: each of them is asked too (a class
    // holds printers only; the bound keeps a loop short)
    QStringList toAsk{printer};
    QSet<QString> asked;
    while (!toAsk.isEmpty() && asked.size() < 64) {
        const QString name = toAsk.takeFirst();
        if (asked.contains(name))
            continue;
        asked.insert(name);
        const PrinterDevice device = AskPrinterDevice(name);
        if (!device.error.isEmpty())
            return QStringLiteral("无法确认打印机“%1”的输出位置：%2，未打印！").arg(printer, device.error);
        if (!device.known)
            return QStringLiteral("打印服务不认识打印机“%1”，未打印！").arg(name);
        // the path as written and as decoded: whichever the print server takes
        for (const bool decoded : {true, false}) {
            const QString path = FileDevicePath(device.uri, decoded);
            if (path.isEmpty())
                continue;
            if (!KernelPath(path))
                return QStringLiteral("无法确认打印机“%1”的输出位置（%2），未打印！").arg(name, path);
            if (const QString reached = ProgramFileReachedBy(path); !reached.isEmpty())
                return QStringLiteral("打印机“%1”会把打印内容写入程序的文件（%2），不能用它打印，请另选打印机！")
                    .arg(name, reached);
        }
        toAsk += device.members;
    }
    return {};
}
