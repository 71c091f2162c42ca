#include "print_queue.h"

#include <cups/cups.h>

namespace {

QString label(const QString &printerName) { return QStringLiteral("「%1」").arg(printerName); }

// The text the administrator gave when stopping or refusing the queue, if any.
QString stateMessage(const char *printerUri)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri);
    static const char *const wanted[] = {"printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString text;
    if (response) {
        if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
            text = QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed();
        ippDelete(response);
    }
    return text;
}

} // namespace

QString SchedulerProblem()
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (http) {
        httpClose(http);
        return {};
    }
    const QString server = QString::fromUtf8(cupsServer());
    // A path is the scheduler of this computer; a host name a print server elsewhere.
    if (server.startsWith(u'/') || server == QLatin1String("localhost"))
        return QStringLiteral("このパソコンの印刷サービス（CUPS）が動いていません。");
    return QStringLiteral("印刷サーバー（%1）につながりません。").arg(server);
}

QString QueueRefusal(const QString &printerName)
{
    if (printerName.isEmpty())
        return QStringLiteral("プリンタが選ばれていません。プリンタ設定でプリンタを選んでください。");
    const QString queue = printerName.section(u'/', 0, 0);
    const QString instance = printerName.section(u'/', 1);
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(),
                                         instance.isEmpty() ? nullptr : instance.toUtf8().constData());
    if (!dest) {
        // libcups answers "does not exist" as well when it could not ask the scheduler at all.
        if (const QString down = SchedulerProblem(); !down.isEmpty())
            return down + QStringLiteral("何も印刷していません。印刷サービスが動いてから、もう一度印刷してください。");
        const QString reason = QString::fromUtf8(cupsLastErrorString());
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
            return QStringLiteral("プリンタ%1が見つかりません（削除されたか、名前が変わりました）。"
                                  "ほかのプリンタには送っていません。プリンタ設定でプリンタを選び直してください。")
                .arg(label(printerName));
        return QStringLiteral("プリンタ%1が見つかりません（印刷システムの答え：%2）。ほかのプリンタには送っていません。")
            .arg(label(printerName), reason);
    }
    const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    QString refusal;
    if (accepting && QByteArray(accepting) == "false") {
        const char *uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
        const QString why = uri ? stateMessage(uri) : QString();
        refusal = why.isEmpty()
                      ? QStringLiteral("プリンタ%1は印刷を受け付けていません（理由は示されていません）。何も印刷していません。")
                            .arg(label(printerName))
                      : QStringLiteral("プリンタ%1は印刷を受け付けていません（理由：%2）。何も印刷していません。")
                            .arg(label(printerName), why);
    }
    cupsFreeDests(1, dest);
    return refusal;
}

QString LastJobRefusal(const QString &printerName)
{
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return QString();
    return QStringLiteral("プリンタ%1が印刷を受け付けませんでした（印刷システムの答え：%2）。")
        .arg(label(printerName), QString::fromUtf8(cupsLastErrorString()));
}
