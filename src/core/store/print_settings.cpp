#include "print_settings.h"
#include "database.h"
#include "transaction.h"
#include "invoice_store.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "shell/text_rules.h"

#include <QVariant>

namespace {
// An empty text is written as '', never as NULL.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }
// The key of a slot that no row of the file filled: saving passes it over, so that a file
// missing rows never has another row overwritten with a slot's defaults.
constexpr qint16 NoRow = -1;

}

void LoadPrintSettings(Store &store, ProgramSettings &settings)
{
    QSqlQuery q = Select(store.PriceMasterDb(), QStringLiteral("会社設定の読み込み"),
                         QStringLiteral("SELECT * FROM 緒言 order by ID"));
    int i = 0;
    while (q.next() && i < int(settings.PrintSettings.size())) {
        PrintSettingRow &slot = settings.PrintSettings[i];
        slot.ID = qint16(q.value(QStringLiteral("ID")).toInt());
        if (!q.value(QStringLiteral("文字")).isNull()) slot.文字 = q.value(QStringLiteral("文字")).toString();
        slot.数値 = qint16(q.value(QStringLiteral("数値")).toInt());
        if (!q.value(QStringLiteral("フォント")).isNull()) slot.フォント = q.value(QStringLiteral("フォント")).toString().trimmed();
        slot.サイズ = qint16(q.value(QStringLiteral("サイズ")).toInt());
        slot.太文字 = q.value(QStringLiteral("太文字")).toInt() != 0;
        slot.斜体 = q.value(QStringLiteral("斜体")).toInt() != 0;
        slot.X1 = q.value(QStringLiteral("X1")).toDouble();
        slot.Y1 = q.value(QStringLiteral("Y1")).toDouble();
        slot.版 = q.value(QStringLiteral("版")).toLongLong();
        ++i;
    }
    for (; i < int(settings.PrintSettings.size()); ++i) settings.PrintSettings[i].ID = NoRow;
    settings.TaxRate = settings.PrintSettings[8].数値;
    settings.ThickLineWidth = settings.PrintSettings[9].数値;
}

namespace {
void writePrintSettings(Transaction &t, const ProgramSettings &settings)
{
    for (int i = 0; i <= 10; ++i) {
        const PrintSettingRow &s = settings.PrintSettings[i];
        if (s.ID == NoRow) continue;
        UpdateIfUnchanged(t, QStringLiteral("会社名の設定"),
                          QStringLiteral("UPDATE 緒言 SET 文字 = ?, 数値 = ?, フォント = ?, サイズ = ?, 太文字 = ?, 斜体 = ?, 版 = 版 + 1 "
                                         "WHERE ID = ? AND 版 = ?"),
                          {nonNull(s.文字), s.数値, nonNull(s.フォント), s.サイズ, int(s.太文字), int(s.斜体), s.ID, s.版},
                          QStringLiteral("SELECT 1 FROM 緒言 WHERE ID = ?"), {s.ID});
    }
}
} // namespace

void SavePrintSettings(Store &store, ProgramSettings &settings)
{
    SaveCompanySettings(store, settings, nullptr);
}

void SaveCompanySettings(Store &store, ProgramSettings &settings, InvoiceSettings *invoice)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("会社設定の保存"));
    writePrintSettings(t, settings);
    if (invoice) WriteInvoiceSettings(t, *invoice);
    t.commit();
    for (int i = 0; i <= 10; ++i)
        if (settings.PrintSettings[i].ID != NoRow) ++settings.PrintSettings[i].版;
    if (invoice) invoice->版 += 1;
}

void LoadCoverTexts(Store &store, ProgramSettings &settings)
{
    const QString op = QStringLiteral("鑑の文字の読み込み");
    int i = 1;
    {
        QSqlQuery q = Select(store.PriceMasterDb(), op, QStringLiteral("SELECT LINE_NO, Text1, 版 FROM 印刷表紙 order by LINE_NO"));
        while (i != 9 && q.next()) {
            settings.CoverTexts[i].LINE_NO = qint16(q.value(0).toInt());
            settings.CoverTexts[i].Text1 = q.value(1).isNull() ? QString() : q.value(1).toString();
            settings.CoverTexts[i].版 = q.value(2).toLongLong();
            ++i;
        }
        for (; i != 9; ++i) settings.CoverTexts[i].LINE_NO = NoRow;
    }
    QSqlQuery q = Select(store.PriceMasterDb(), op, QStringLiteral("SELECT LINE_NO, Text1, 版 FROM 印刷内訳書 order by LINE_NO"));
    while (i != 11 && q.next()) {
        settings.CoverTexts[i].LINE_NO = qint16(q.value(0).toInt());
        settings.CoverTexts[i].Text1 = q.value(1).isNull() ? QString() : q.value(1).toString();
        settings.CoverTexts[i].版 = q.value(2).toLongLong();
        ++i;
    }
    for (; i != 11; ++i) settings.CoverTexts[i].LINE_NO = NoRow;
}

void SaveCoverTexts(Store &store, ProgramSettings &settings)
{
    Transaction t(store.PriceMasterDb(), QStringLiteral("鑑の文字の保存"));
    for (int i = 1; i <= 10; ++i) {
        const QString table = i <= 8 ? QStringLiteral("印刷表紙") : QStringLiteral("印刷内訳書");
        const CoverTextLine &line = settings.CoverTexts[i];
        if (line.LINE_NO == NoRow) continue;
        UpdateIfUnchanged(t, QStringLiteral("鑑の文字"),
                          QStringLiteral("UPDATE %1 SET Text1 = ?, 版 = 版 + 1 WHERE LINE_NO = ? AND 版 = ?").arg(table),
                          {nonNull(line.Text1), line.LINE_NO, line.版},
                          QStringLiteral("SELECT 1 FROM %1 WHERE LINE_NO = ?").arg(table), {line.LINE_NO});
    }
    t.commit();
    for (int i = 1; i <= 10; ++i)
        if (settings.CoverTexts[i].LINE_NO != NoRow) ++settings.CoverTexts[i].版;
}

void ResetProgramState(Store &store, EstimateState &state, ProgramSettings &settings)
{
    state.WorkKindNo = 1;
    state.CurMSTID = -1;
    state.IsNewEstimate = 0;
    state.IsOpenedEstimate = 0;
    state.HeaderRecord.設置者名.clear();
    state.HeaderRecord.件名.clear();
    state.HeaderRecord.現場名称.clear();
    state.HeaderRecord.見積番号.clear();
    state.HeaderRecord.期限.clear();
    state.HeaderRecord.F_Size = 11;
    // The header's date is today's from the moment an estimate is begun (新規作成 sets it): left
    // alone here, the era's calendar is not loaded at start, which keeps the start 2.5 MiB smaller.
    LoadPrintSettings(store, settings);
    LoadCoverTexts(store, settings);
}
