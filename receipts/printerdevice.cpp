#include "receipts/printerdevice.h"

#include "receipts/printserverconnection.h"

#include <QFile>
#include <QSet>

#include <cups/cups.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

using printserver::Http;
struct IppDelete {
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Get-Printer-Attributes of the printer or class at `resource`
// ("/printers/x", "/classes/x").
Ipp AskAttributes(http_t *http, const QByteArray &resource)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                    resource.constData());
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char *const wanted[] = {"device-uri", "member-names", "printer-type", "printer-is-accepting-jobs",
                                         "printer-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, wanted);
    return Ipp(cupsDoRequest(http, request, "/")); // takes the request
}

// Whether `address` is this computer's: loopback, unspecified, or an
// address of one of its interfaces.
bool AddressIsMine(const sockaddr *address)
{
    in_addr four{};
    in6_addr six{};
    bool isFour = address->sa_family == AF_INET;
    const bool isSix = address->sa_family == AF_INET6;
    if (isFour)
        four = reinterpret_cast<const sockaddr_in *>(address)->sin_addr;
    else if (isSix)
        six = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
    else
        return false;
    if (isSix && (IN6_IS_ADDR_LOOPBACK(&six) || IN6_IS_ADDR_UNSPECIFIED(&six)))
        return true;
    if (isSix && IN6_IS_ADDR_V4MAPPED(&six)) {
        std::memcpy(&four, six.s6_addr + 12, sizeof four);
        isFour = true;
    }
    if (isFour && ((ntohl(four.s_addr) >> 24) == 127 || four.s_addr == 0))
        return true;
    ifaddrs *all = nullptr;
    if (::getifaddrs(&all) != 0)
        return false;
    bool mine = false;
    for (ifaddrs *i = all; i && !mine; i = i->ifa_next) {
        if (!i->ifa_addr)
            continue;
        if (isFour && i->ifa_addr->sa_family == AF_INET)
            mine = std::memcmp(&reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, &four, sizeof four) == 0;
        else if (isSix && i->ifa_addr->sa_family == AF_INET6)
            mine = std::memcmp(&reinterpret_cast<sockaddr_in6 *>(i->ifa_addr)->sin6_addr, &six, sizeof six) == 0;
    }
    ::freeifaddrs(all);
    return mine;
}

// Whether `host` (of a device's address) is this computer: a socket's path,
// "localhost", the computer's own name, or a name or address that stands
// for one of its addresses (AddressIsMine). A name that cannot be looked up
// is another computer's, as the print server would find it.
bool IsThisComputer(QString host)
{
    if (host.startsWith(u'/'))
        return true; // a local socket
    host = host.toLower().section(u'%', 0, 0); // without an IPv6 zone
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty() || host == u"localhost" || host.endsWith(QLatin1String(".localhost")))
        return true;
    char own[256] = {};
    if (::gethostname(own, sizeof own - 1) == 0) {
        const QString name = QString::fromLocal8Bit(own).toLower();
        const QString shortName = name.section(u'.', 0, 0);
        if (host == name || host == shortName || host == shortName + QLatin1String(".local"))
            return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(QFile::encodeName(host).constData(), nullptr, &hints, &found) != 0)
        return false;
    bool mine = false;
    for (addrinfo *i = found; i && !mine; i = i->ai_next)
        mine = i->ai_addr && AddressIsMine(i->ai_addr);
    ::freeaddrinfo(found);
    return mine;
}

// The queue of this process's print server whose uuid ("urn:uuid:…" or the
// bare uuid) is `uuid`; "" when none has it or the server cannot say.
QString QueueWithUuid(const QString &uuid, int timeoutMs)
{
    const Http http = printserver::Connect({}, 0, timeoutMs);
    if (!http)
        return {};
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char *const wanted[] = {"printer-name", "printer-uuid"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    Ipp answer(cupsDoRequest(http.get(), request, "/"));
    if (!answer)
        return {};
    const QString wantedUuid = uuid.toLower().remove(QLatin1String("urn:uuid:"));
    QString name;
    for (ipp_attribute_t *a = ippFirstAttribute(answer.get()); a; a = ippNextAttribute(answer.get())) {
        if (!ippGetName(a)) {
            name.clear(); // the next printer's group
            continue;
        }
        const QByteArray attribute = ippGetName(a);
        if (attribute == "printer-name")
            name = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (attribute == "printer-uuid"
                 && QString::fromUtf8(ippGetString(a, 0, nullptr)).toLower().remove(QLatin1String("urn:uuid:"))
                        == wantedUuid
                 && !name.isEmpty())
            return name;
    }
    return {};
}

} // namespace

PrinterDevice AskPrinterDevice(const QString &printer, int timeoutMs, const PrintServerAddress &address)
{
    PrinterDevice device;
    const QByteArray host = address.host.isEmpty() ? QByteArray(cupsServer()) : QFile::encodeName(address.host);
    const Http http = printserver::Connect(host, address.host.isEmpty() ? 0 : address.port, timeoutMs);
    if (!http) {
        device.error = QStringLiteral("无法连接打印服务（%1）").arg(QString::fromLocal8Bit(host));
        return device;
    }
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
        if (ipp_attribute_t *type = ippFindAttribute(answer.get(), "printer-type", IPP_TAG_ENUM))
            device.isClass = (ippGetInteger(type, 0) & CUPS_PRINTER_CLASS) != 0;
        device.isClass = device.isClass || QByteArray(kind) == "/classes/";
        if (ipp_attribute_t *accepting = ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
            device.accepting = ippGetBoolean(accepting, 0) != 0;
        if (ipp_attribute_t *state = ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM))
            device.stopped = ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
        return device;
    }
    return device; // not a printer of this server
}

bool IsFileDevice(const QString &deviceUri)
{
    return deviceUri.trimmed().section(u':', 0, 0).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0
           && deviceUri.contains(u':');
}

QString QueueOfPrinter(const QString &printer)
{
    return printer.section(u'/', 0, 0);
}

DeviceForwarding ForwardingOf(const QString &deviceUri, int timeoutMs)
{
    DeviceForwarding f;
    char scheme[32], user[256], host[HTTP_MAX_HOST], resource[HTTP_MAX_URI];
    int port = 0;
    const QByteArray uri = deviceUri.toUtf8();
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.constData(), scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return f;
    const QString kind = QString::fromLatin1(scheme).toLower();
    const QString path = QString::fromUtf8(resource).section(u'?', 0, 0);
    if (kind == u"dnssd") {
        // "dnssd://名称._ipp._tcp.local./?uuid=…": a printer of this process's
        // server when one of its queues has that uuid
        const QString query = QString::fromUtf8(resource).section(u'?', 1);
        QString uuid;
        for (const QString &pair : query.split(u'&'))
            if (pair.startsWith(QLatin1String("uuid=")))
                uuid = pair.mid(5);
        if (uuid.isEmpty())
            return f;
        const QString queue = QueueWithUuid(uuid, timeoutMs);
        if (queue.isEmpty())
            return f; // another computer's, as far as this one can tell
        f.forwards = true;
        f.queue = queue;
        return f;
    }
    const QString name = QString::fromUtf8(host);
    if (kind == u"lpd") {
        // "lpd://host/queue": the line printer daemon of this computer
        // hands the job to this computer's print server
        if (!IsThisComputer(name))
            return f;
        f.forwards = true;
        if (path.size() > 1 && !path.mid(1).contains(u'/'))
            f.queue = path.mid(1);
        return f;
    }
    if (kind != u"ipp" && kind != u"ipps" && kind != u"http" && kind != u"https")
        return f;
    if (!IsThisComputer(name))
        return f;
    f.forwards = true;
    f.server = {name, port > 0 ? port : ippPort()};
    for (const QLatin1String prefix : {QLatin1String("/printers/"), QLatin1String("/classes/")})
        if (path.startsWith(prefix) && path.size() > prefix.size() && !path.mid(prefix.size()).contains(u'/'))
            f.queue = path.mid(prefix.size());
    return f;
}

QString PrinterDeviceRefusal(const QString &printer)
{
    // a class prints on its members, a queue forwarding to this computer on
    // the queue it names: each of them is asked too, queue by queue (the
    // bound keeps a loop short). The clerk reads the printer picked, or the
    // member of its class. The printer picked, and every queue a job is
    // forwarded to, must take jobs; a class's members are the class's
    // business.
    struct Queue {
        QString name;
        PrintServerAddress server;
        QString shown;
        bool takesTheJob = false; // the job waits in this queue
    };
    QList<Queue> toAsk{{QueueOfPrinter(printer), {}, printer, true}};
    QSet<QString> asked;
    while (!toAsk.isEmpty()) {
        const Queue queue = toAsk.takeFirst();
        const QString key = queue.server.host + u'\n' + QString::number(queue.server.port) + u'\n' + queue.name;
        if (asked.contains(key))
            continue;
        if (asked.size() >= 64)
            return QStringLiteral("打印机“%1”的打印内容转了太多次，无法确认它的输出位置，未打印！").arg(printer);
        asked.insert(key);
        const QString name = queue.shown;
        const bool itself = queue.name == QueueOfPrinter(name);
        const PrinterDevice device = AskPrinterDevice(queue.name, 10000, queue.server);
        if (!device.error.isEmpty())
            return QStringLiteral("无法确认打印机“%1”的输出位置：%2，未打印！").arg(name, device.error);
        if (!device.known)
            return itself ? QStringLiteral("打印服务不认识打印机“%1”，未打印！").arg(name)
                          : QStringLiteral("打印机“%1”转到的打印机“%2”不存在，无法确认它的输出位置，未打印！")
                                .arg(name, queue.name);
        if (!device.isClass && IsFileDevice(device.uri)) // a class's own device is a placeholder
            return QStringLiteral("打印机“%1”把打印内容写入文件（%2），不能用它打印收据，未打印！"
                                  "需要 PDF 文件请用打印预览的“导出”→“PDF 文件…”。")
                .arg(name, device.uri);
        if (queue.takesTheJob && !device.accepting)
            return itself ? QStringLiteral("打印机“%1”现在不接受打印任务，未打印！").arg(name)
                          : QStringLiteral("打印机“%1”转到的打印机“%2”现在不接受打印任务，未打印！").arg(name, queue.name);
        if (queue.takesTheJob && device.stopped)
            return itself ? QStringLiteral("打印机“%1”已停止，未打印！").arg(name)
                          : QStringLiteral("打印机“%1”转到的打印机“%2”已停止，未打印！").arg(name, queue.name);
        if (const DeviceForwarding onward = ForwardingOf(device.uri); onward.forwards) {
            if (onward.queue.isEmpty())
                return QStringLiteral("打印机“%1”把打印内容转到本机（%2），无法确认它的输出位置，未打印！")
                    .arg(name, device.uri);
            toAsk.append({onward.queue, onward.server, name, queue.takesTheJob});
        }
        for (const QString &member : device.members)
            toAsk.append({member, queue.server, itself ? member : name, false});
    }
    return {};
}
