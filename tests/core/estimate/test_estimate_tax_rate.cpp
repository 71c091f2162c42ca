// Each estimate keeps the consumption tax rate it was made with: a saved estimate reopened after
// the company's rate changed shows, prints and exports its own rate; a new one takes the
// company's; a change of the company's rate with an estimate open carries that estimate along
// and no saved one; a copy keeps the rate, unless re-priced to today's master.
#include "estimate/estimate_session.h"
#include "export/estimate_workbook.h"
#include "print/pdf_export.h"
#include "shell/estimate_state.h"
#include "shell/program_settings.h"
#include "store/print_settings.h"
#include "support/scripted_messenger.h"
#include "support/test_data_dir.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

namespace {
Currency yen(qint64 n) { return Currency::fromYen(n); }

// The company's rate as 会社名の設定 stores it.
void setCompanyRate(TestDataDir &d, EstimateSession &session, int rate)
{
    d.settings.PrintSettings[8].数値 = qint16(rate);
    SavePrintSettings(d.store(), d.settings);
    LoadPrintSettings(d.store(), d.settings);
    session.printSettingsEdited();
}

// A new estimate of one expense line of 83,979 yen, saved; its MSTID.
qint32 saveNewEstimate(EstimateSession &session, EstimateState &state, const QString &name)
{
    session.prepareNew();
    EstimateHeader header = state.HeaderRecord;
    header.件名 = name;
    session.startNew(header);
    session.pickSheetCell(1, 2);
    session.beginLineEdit(1);
    session.registerLine(1, {1, 2, QStringLiteral("給排水設備工事"), QStringLiteral("1"), QStringLiteral("式"), yen(83979)}, false);
    session.save();
    return state.CurMSTID;
}

int storedRate(TestDataDir &d, qint32 mstid)
{
    return TestDataDir::scalar(d.store().EstimateDb(), QStringLiteral("SELECT 消費税率 FROM マスタ WHERE MSTID = ?"), {mstid}).toInt();
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first sheet's XML of a workbook, read with libzip.
QString firstSheet(const QString &xlsx)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(xlsx).constData(), ZIP_RDONLY, &err);
    if (!za) return {};
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(za, "xl/worksheets/sheet1.xml", 0, &st) == 0) {
        data.resize(qsizetype(st.size));
        zip_file_t *f = zip_fopen(za, "xl/worksheets/sheet1.xml", 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
    }
    zip_discard(za);
    return QString::fromUtf8(data);
}
}

class TestEstimateTaxRate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void savedEstimateKeepsItsRate()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &session = d.session(m);
        setCompanyRate(d, session, 8);
        const qint32 saved = saveNewEstimate(session, d.state, QStringLiteral("八パーセントの見積"));
        QCOMPARE(d.state.HeaderRecord.消費税率, qint16(8));
        QCOMPARE(storedRate(d, saved), 8);
        QVERIFY(session.close());

        setCompanyRate(d, session, 10);
        QVERIFY(session.open(saved));
        QVERIFY(session.computeTotals());
        // 83,979 at 8 %: 6,718 tax, 90,697 in all (at 10 % it would be 8,397 and 92,376).
        QCOMPARE(d.state.HeaderRecord.消費税率, qint16(8));
        QCOMPARE(d.state.SheetTax, yen(6718));
        QCOMPARE(d.state.SheetTotal, yen(90697));

        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("estimate.pdf"));
        WriteEstimatePdf(d.store(), d.state, d.settings, pdf);
        const QString printed = pdfText(pdf);
        QVERIFY2(printed.contains(QStringLiteral("6,718")) && printed.contains(QStringLiteral("90,697")), qPrintable(printed));
        QVERIFY(!printed.contains(QStringLiteral("8,397")));

        const QString xlsx = out.filePath(QStringLiteral("estimate.xlsx"));
        WriteEstimateWorkbook(d.store(), d.state, d.settings, xlsx);
        const QString sheet = firstSheet(xlsx);
        static const QRegularExpression tax(QStringLiteral("<f>ROUNDDOWN\\(F39\\*(\\d+)/100,0\\)</f><v>([\\d.]+)</v>"));
        const QRegularExpressionMatch exported = tax.match(sheet);
        QVERIFY2(exported.hasMatch(), qPrintable(sheet.left(2000)));
        QCOMPARE(exported.captured(1), QStringLiteral("8"));
        QCOMPARE(exported.captured(2), QStringLiteral("6718"));
        QCOMPARE(storedRate(d, saved), 8);

        // A new estimate is made at the company's rate of today.
        QVERIFY(session.close());
        const qint32 fresh = saveNewEstimate(session, d.state, QStringLiteral("十パーセントの見積"));
        QCOMPARE(d.state.HeaderRecord.消費税率, qint16(10));
        QCOMPARE(d.state.SheetTax, yen(8397));
        QCOMPARE(storedRate(d, fresh), 10);
    }

    // The company's rate changed while an estimate is open: that estimate's totals follow (and
    // it asks before closing), the saved estimates keep theirs.
    void companyRateChangedWhileOpen()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &session = d.session(m);
        setCompanyRate(d, session, 8);
        const qint32 first = saveNewEstimate(session, d.state, QStringLiteral("一件目"));
        QVERIFY(session.close());
        const qint32 second = saveNewEstimate(session, d.state, QStringLiteral("二件目"));
        QCOMPARE(d.state.DataChanged, qint16(0));

        setCompanyRate(d, session, 10);
        QCOMPARE(d.state.HeaderRecord.消費税率, qint16(10));
        QCOMPARE(d.state.SheetTax, yen(8397));
        QCOMPARE(d.state.DataChanged, qint16(1));
        QCOMPARE(storedRate(d, first), 8);
        QCOMPARE(storedRate(d, second), 8);
        // Following the company's rate is one step of the open estimate; undone, it is as saved.
        QCOMPARE(session.undoText(), QStringLiteral("消費税率"));
        session.undo();
        QCOMPARE(d.state.HeaderRecord.消費税率, qint16(8));
        QCOMPARE(d.state.SheetTax, yen(6718));
        QCOMPARE(d.state.DataChanged, qint16(0));
        session.redo();
        QCOMPARE(d.state.SheetTax, yen(8397));

        // Closed without saving: the estimate stays as it was saved.
        m.answers << Messenger::Yes;
        QVERIFY(session.close());
        QVERIFY(session.open(second));
        QCOMPARE(d.state.HeaderRecord.消費税率, qint16(8));
    }

    // A copy keeps the source's rate; re-priced to today's master it takes today's rate too,
    // and the plan says so even when no price differs.
    void copiesKeepTheRateUnlessRepriced()
    {
        TestDataDir d;
        ScriptedMessenger m;
        EstimateSession &session = d.session(m);
        setCompanyRate(d, session, 8);
        const qint32 saved = saveNewEstimate(session, d.state, QStringLiteral("元の見積"));
        QVERIFY(session.close());
        setCompanyRate(d, session, 10);

        QVERIFY(session.open(saved));
        QVERIFY(session.copyAsNew());
        QCOMPARE(d.state.HeaderRecord.消費税率, qint16(8));
        RepricePlan plan;
        QVERIFY(session.planRepricing(plan));
        QVERIFY(plan.lineDifference.isEmpty());
        QCOMPARE(plan.oldTaxRate, qint16(8));
        QCOMPARE(plan.newTaxRate, qint16(10));
        QVERIFY(plan.hasChanges());
        QVERIFY(session.applyRepricing(plan));
        QCOMPARE(d.state.HeaderRecord.消費税率, qint16(10));
        QCOMPARE(d.state.SheetTax, yen(8397));
        QVERIFY(session.save());
        QCOMPARE(storedRate(d, d.state.CurMSTID), 10);
        QCOMPARE(storedRate(d, saved), 8);
    }
};

QTEST_MAIN(TestEstimateTaxRate)
#include "test_estimate_tax_rate.moc"
