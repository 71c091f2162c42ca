/*
 * Asks the CUPS scheduler, through Libcups(), whether printing can work and turns each answer into
 * a Japanese message, with an empty string meaning no problem. SchedulerProblem only opens and
 * closes a connection to the configured server. QueueRefusal looks up the named destination, calls
 * SchedulerProblem when the lookup fails, and reads the destination's accepting-jobs option,
 * fetching the administrator's state message by a separate IPP request when jobs are refused.
 * LastJobRefusal reads the status of the last request made through libcups, so it must be called
 * right after the job was handed over.
 */
#include "print_queue.h"
#include "cups_functions.h"
#include "shell/operation_error.h"


namespace {

QString label(const QString &printerName) { return QStringLiteral("「%1」").arg(printerName); }

// The text the administrator gave when stopping or refusing the queue, if any.
QString stateMessage(const char *printerUri)
{
    // A Get-Printer-Attributes request that asks for the state message alone; cupsDoRequest frees
    // the request itself, so only the response is deleted here.
    ipp_t *request = Libcups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    Libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri);
    static const char *const wanted[] = {"printer-state-message"};
    Libcups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
    ipp_t *response = Libcups().cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString text;
    // A null response (scheduler unreachable) or a missing attribute gives an empty text, which
    // the caller reports as no reason given.
    if (response) {
        if (ipp_attribute_t *a = Libcups().ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
            text = QString::fromUtf8(Libcups().ippGetString(a, 0, nullptr)).trimmed();
        Libcups().ippDelete(response);
    }
    return text;
}

} // namespace

QString SchedulerProblem()
{
    const CupsFunctions *cups = nullptr;
    // Libcups() throws OperationError when the library cannot be used; its detail becomes the
    // problem text.
    try {
        cups = &Libcups();
    } catch (const OperationError &e) {
        return e.detail();
    }
    // Blocking connect with a 5000 ms timeout; the connection is only a probe and is closed at
    // once.
    http_t *http = cups->httpConnect2(cups->cupsServer(), cups->ippPort(), nullptr, AF_UNSPEC, cups->cupsEncryption(), 1, 5000, nullptr);
    if (http) {
        cups->httpClose(http);
        return {};
    }
    // cupsServer gives either a socket path or a host name, which picks between the two messages.
    const QString server = QString::fromUtf8(cups->cupsServer());
    // A path is the scheduler of this computer; a host name a print server elsewhere.
    if (server.startsWith(u'/') || server == QLatin1String("localhost"))
        return QStringLiteral("このパソコンの印刷サービス（CUPS）が動いていません。");
    return QStringLiteral("印刷サーバー（%1）につながりません。").arg(server);
}

QString QueueRefusal(const QString &printerName)
{
    if (printerName.isEmpty())
        return QStringLiteral("プリンタが選ばれていません。プリンタ設定でプリンタを選んでください。");
    // "office/draft" splits into queue "office" and instance "draft"; a plain "office" gives an
    // empty instance, passed as null for the queue's default.
    const QString queue = printerName.section(u'/', 0, 0);
    const QString instance = printerName.section(u'/', 1);
    cups_dest_t *dest = Libcups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(),
                                         instance.isEmpty() ? nullptr : instance.toUtf8().constData());
    if (!dest) {
        // libcups answers "does not exist" as well when it could not ask the scheduler at all.
        if (const QString down = SchedulerProblem(); !down.isEmpty())
            return down + QStringLiteral("何も印刷していません。印刷サービスが動いてから、もう一度印刷してください。");
        const QString reason = QString::fromUtf8(Libcups().cupsLastErrorString());
        // Only a NOT_FOUND status gets the removed-or-renamed message; any other failure quotes
        // the scheduler's own error text.
        if (Libcups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
            return QStringLiteral("プリンタ%1が見つかりません（削除されたか、名前が変わりました）。"
                                  "ほかのプリンタには送っていません。プリンタ設定でプリンタを選び直してください。")
                .arg(label(printerName));
        return QStringLiteral("プリンタ%1が見つかりません（印刷システムの答え：%2）。ほかのプリンタには送っていません。")
            .arg(label(printerName), reason);
    }
    const char *accepting = Libcups().cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    QString refusal;
    // Only an explicit "false" counts as refusing; a missing option is taken as accepting.
    if (accepting && QByteArray(accepting) == "false") {
        const char *uri = Libcups().cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
        const QString why = uri ? stateMessage(uri) : QString();
        refusal = why.isEmpty()
                      ? QStringLiteral("プリンタ%1は印刷を受け付けていません（理由は示されていません）。何も印刷していません。")
                            .arg(label(printerName))
                      : QStringLiteral("プリンタ%1は印刷を受け付けていません（理由：%2）。何も印刷していません。")
                            .arg(label(printerName), why);
    }
    // The option strings belong to dest, so everything is read from them before it is freed.
    Libcups().cupsFreeDests(1, dest);
    return refusal;
}

QString LastJobRefusal(const QString &printerName)
{
    // IPP success statuses run up to IPP_STATUS_OK_EVENTS_COMPLETE; any higher status is an error.
    if (Libcups().cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return QString();
    return QStringLiteral("プリンタ%1が印刷を受け付けませんでした（印刷システムの答え：%2）。")
        .arg(label(printerName), QString::fromUtf8(Libcups().cupsLastErrorString()));
}
