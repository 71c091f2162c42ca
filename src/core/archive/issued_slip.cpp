#include "issued_slip.h"
#include "store/data_file.h"

#include "issued_archive.h"
#include "issued_person.h"
#include "print/draw_target.h"
#include "print/page_layout.h"
#include "print/painter_target.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {
const QString Reading = QStringLiteral("検証票の読み込み");
const QString Writing = QStringLiteral("検証票の保存");
const QString Marker = QStringLiteral("Corvassa 発行書類 検証票");
const QString MadeKey = QStringLiteral("作成日時"), PcKey = QStringLiteral("端末"), PersonKey = QStringLiteral("担当者"),
              RecordsKey = QStringLiteral("記録件数"), LastKey = QStringLiteral("最後の記録"),
              HashKey = QStringLiteral("最後の記録のハッシュ");
constexpr int HashDigits = 64;
constexpr qint64 MostRecords = 1'000'000'000'000LL;

bool isHex(const QString &text)
{
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

// As typed: full-width forms made plain, case folded, the given separators dropped.
QString plain(const QString &typed, const QString &dropped)
{
    QString t = typed.normalized(QString::NormalizationForm_KC).toLower();
    t.removeIf([&](QChar c) { return c.isSpace() || dropped.contains(c); });
    return t;
}

QString madeText(const QString &iso)
{
    const QDateTime made = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!made.isValid()) return iso;
    const int offset = made.offsetFromUtc() / 60;
    return made.toString(QStringLiteral("yyyy年M月d日 HH:mm:ss")) +
           QStringLiteral("（UTC%1%2:%3）")
               .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
}

// ---- the page ----

const QString Mincho = QStringLiteral("ＭＳ 明朝");
const QString Gothic = QStringLiteral("ＭＳ ゴシック");
constexpr double Left = 20.0, Right = 190.0, LabelRight = 62.0;

// Width of a text in the IPA fonts: half an em for a half-width character, an em for the rest.
double widthOf(const QString &text, double points)
{
    const double em = points * 25.4 / 72;
    double w = 0;
    for (const QChar c : text) w += (c.unicode() < 0x0100 || (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F)) ? em / 2 : em;
    return w;
}

class SlipPage {
public:
    explicit SlipPage(DrawTarget &t) : mT(t) {}

    void font(const QString &name, double points, bool bold = false)
    {
        mT.setFontName(name);
        mT.setFontSize(points);
        mT.setFontBold(bold);
        mT.setFontItalic(false);
        mT.setFontUnderline(false);
        mT.setFontStrikethru(false);
        mPoints = points;
    }
    // A text at (x, y), condensed when it would pass `room` millimetres: nothing is cut.
    void text(double x, double y, const QString &s, double room = Right - Left)
    {
        const double needed = widthOf(s, mPoints);
        mT.setTextStretch(needed > room ? room / needed : 1.0);
        mT.setPosition(x, y);
        mT.printText(s);
        mT.setTextStretch(1.0);
    }
    void centred(double y, const QString &s) { text((Left + Right - widthOf(s, mPoints)) / 2, y, s); }
    void line(double x1, double y1, double x2, double y2, int dots = 2)
    {
        mT.setDrawStyle(0);
        mT.setDrawWidth(dots);
        mT.drawLine(x1, y1, x2, y2);
    }
    void box(double x1, double y1, double x2, double y2, int dots = 2)
    {
        line(x1, y1, x2, y1, dots);
        line(x1, y2, x2, y2, dots);
        line(x1, y1, x1, y2, dots);
        line(x2, y1, x2, y2, dots);
    }

private:
    DrawTarget &mT;
    double mPoints = 10.5;
};

QString grouped(const QString &digits)
{
    QStringList groups;
    for (int i = 0; i < digits.size(); i += 4) groups << digits.mid(i, 4);
    return groups.join(u' ');
}
}

VerificationSlip MakeVerificationSlip(const ChainCheck &check)
{
    VerificationSlip slip;
    const QDateTime now = QDateTime::currentDateTime();
    slip.madeAt = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
    slip.records = check.records;
    slip.lastHash = check.lastHash;
    slip.lastRecord = check.lastRecord;
    slip.pc = ThisPcName();
    slip.person = ThisPersonName();
    return slip;
}

QByteArray VerificationSlipFile(const VerificationSlip &s)
{
    QString text = Marker + u'\n';
    auto line = [&](const QString &key, const QString &value) { text += key + QStringLiteral(": ") + value + u'\n'; };
    line(MadeKey, s.madeAt);
    line(PcKey, s.pc);
    line(PersonKey, s.person);
    line(RecordsKey, QString::number(s.records));
    line(LastKey, s.lastRecord);
    line(HashKey, s.lastHash);
    text += QStringLiteral("# パソコンとは別の場所に保管してください。発行書類の「検証」でこのファイルを選ぶと、\n"
                           "# 記録がこの時点のまま続いているかを確かめます。\n");
    return text.toUtf8();
}

QString VerificationSlipFileName(const VerificationSlip &s)
{
    const QDateTime made = QDateTime::fromString(s.madeAt, Qt::ISODateWithMs);
    return QStringLiteral("検証票_%1_記録%2件.txt").arg(made.toString(QStringLiteral("yyyyMMdd-HHmm"))).arg(s.records);
}

void WriteVerificationSlip(const VerificationSlip &slip, const QString &path)
{
    const QByteArray bytes = VerificationSlipFile(slip);
    QString technical;
    if (const QString why = SaveUserFile(path, bytes, &technical); !why.isEmpty()) throw OperationError(Writing, why, technical);
}

VerificationSlip ReadVerificationSlip(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw OperationError(Reading, QStringLiteral("「%1」を開けません。\n%2").arg(path, f.errorString()));
    // A slip is a few hundred bytes; anything much longer is not one.
    QByteArray bytes = f.read(64 * 1024);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    auto notASlip = [&](const QString &why) {
        return OperationError(Reading, QStringLiteral("「%1」は検証票として読めません（%2）。").arg(path, why));
    };
    if (lines.isEmpty() || lines.first().trimmed() != Marker) throw notASlip(QStringLiteral("1行目が「%1」ではありません").arg(Marker));
    VerificationSlip s;
    bool records = false, hash = false;
    for (const QString &raw : lines.mid(1)) {
        const QString line = raw.trimmed();
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (line.isEmpty() || line.startsWith(u'#') || colon <= 0) continue;
        const QString key = line.left(colon), value = line.mid(colon + 2).trimmed();
        if (key == MadeKey) s.madeAt = value;
        else if (key == PcKey) s.pc = value;
        else if (key == PersonKey) s.person = value;
        else if (key == LastKey) s.lastRecord = value;
        else if (key == RecordsKey) {
            bool ok = false;
            s.records = value.toLongLong(&ok);
            if (!ok || s.records < 1) throw notASlip(QStringLiteral("記録件数「%1」が数ではありません").arg(value));
            records = true;
        } else if (key == HashKey) {
            s.lastHash = value.toLower();
            if (s.lastHash.size() != HashDigits || !isHex(s.lastHash))
                throw notASlip(QStringLiteral("最後の記録のハッシュが 64 桁の 16 進数ではありません"));
            hash = true;
        }
    }
    if (!records) throw notASlip(QStringLiteral("記録件数がありません"));
    if (!hash) throw notASlip(QStringLiteral("最後の記録のハッシュがありません"));
    return s;
}

std::optional<qint64> SlipRecordsTyped(const QString &typed, QString &why)
{
    const QString t = plain(typed, QStringLiteral(",件"));
    bool ok = !t.isEmpty();
    for (const QChar c : t) ok = ok && c >= u'0' && c <= u'9';
    const qint64 n = ok ? t.toLongLong(&ok) : 0;
    if (!ok || n < 1 || n > MostRecords) {
        why = QStringLiteral("記録件数は、検証票にある件数を数字で入力してください（例: 1,234）。");
        return std::nullopt;
    }
    return n;
}

std::optional<QString> SlipHashTyped(const QString &typed, QString &why)
{
    const QString t = plain(typed, QStringLiteral("-ー－"));
    for (const QChar c : t)
        if (!isHex(QString(c))) {
            why = QStringLiteral("ハッシュには 0～9 と a～f だけを入力してください（「%1」は使えません）。").arg(c);
            return std::nullopt;
        }
    if (t.size() < SlipDigitsToType) {
        why = QStringLiteral("ハッシュは、検証票の枠の中の先頭 %1 桁以上を入力してください（いま %2 桁です）。").arg(SlipDigitsToType).arg(t.size());
        return std::nullopt;
    }
    if (t.size() > HashDigits) {
        why = QStringLiteral("ハッシュは %1 桁までです（いま %2 桁です）。").arg(HashDigits).arg(t.size());
        return std::nullopt;
    }
    return t;
}

void DrawVerificationSlip(const VerificationSlip &s, DrawTarget &target)
{
    SlipPage p(target);
    target.setForeColor(Qt::black);
    p.font(Mincho, 20, true);
    p.centred(22, QStringLiteral("発行書類　検証票"));
    p.font(Mincho, 10.5);
    p.text(Left, 38, QStringLiteral("見積書作成プログラムの「発行書類」を検証し、次のとおり記録が正しくつながっていることを確かめました。"));

    // The particulars, a row each, in a ruled table.
    const QLocale ja(QLocale::Japanese);
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("検証した日時"), madeText(s.madeAt)},
        {QStringLiteral("パソコン"), s.pc},
        {QStringLiteral("担当者"), s.person},
        {QStringLiteral("記録件数"), QStringLiteral("%1 件").arg(ja.toString(s.records))},
        {QStringLiteral("最後の記録"), s.lastRecord},
    };
    constexpr double Top = 48, Row = 10;
    double y = Top;
    for (const auto &[label, value] : rows) {
        p.font(Mincho, 10.5);
        p.text(Left + 3, y + 3, label, LabelRight - Left - 6);
        p.font(Mincho, label == QStringLiteral("記録件数") ? 14 : 10.5, label == QStringLiteral("記録件数"));
        p.text(LabelRight + 3, y + (label == QStringLiteral("記録件数") ? 2 : 3), value, Right - LabelRight - 6);
        p.line(Left, y + Row, Right, y + Row, 1);
        y += Row;
    }
    // The hash: the first digits, which a person types back, in a box of their own.
    constexpr double HashRows = 34;
    p.font(Mincho, 10.5);
    p.text(Left + 3, y + 3, QStringLiteral("最後の記録の"), LabelRight - Left - 6);
    p.text(Left + 3, y + 9, QStringLiteral("ハッシュ"), LabelRight - Left - 6);
    p.font(Mincho, 8);
    p.text(LabelRight + 3, y + 2.5, QStringLiteral("照合のときは、この枠の中（先頭 %1 桁）を入力します。").arg(SlipDigitsToType));
    p.font(Gothic, 14);
    p.box(LabelRight + 2, y + 7, Right - 3, y + 16, 2);
    p.text(LabelRight + 5, y + 8.8, grouped(s.lastHash.left(SlipDigitsToType)), Right - LabelRight - 10);
    p.text(LabelRight + 5, y + 19.5, grouped(s.lastHash.mid(SlipDigitsToType)), Right - LabelRight - 10);
    p.font(Mincho, 8);
    p.text(LabelRight + 3, y + 27.5, QStringLiteral("（後半の %1 桁も入力すると、すべての桁で照合します。）").arg(s.lastHash.size() - qMin(int(s.lastHash.size()), SlipDigitsToType)));
    y += HashRows;
    p.box(Left, Top, Right, y, 3);
    p.line(LabelRight, Top, LabelRight, y, 1);

    // What the slip is for and how it is used.
    p.font(Mincho, 9.5);
    const QStringList notes{
        QStringLiteral("・この票は、発行書類の記録がこの時点のまま残っていることを、後で確かめるためのものです。"),
        QStringLiteral("・パソコンとは別の場所（事務処理規程に定めた綴り）に、月ごとに綴じて保管してください。"),
        QStringLiteral("・照合するときは、発行書類の「検証」で「紙の検証票から入力」を選び、記録件数とハッシュを入力します。"),
        QStringLiteral("　この後に記録が書き換えられていたり、最後の記録が消されていたりすれば、検証がそれを示します。"),
    };
    y += 8;
    for (const QString &n : notes) {
        p.text(Left, y, n);
        y += 6;
    }

    // Who checked it and where it is kept, by hand.
    y += 8;
    const double boxes[4] = {Left, 75, 135, Right};
    const QStringList heads{QStringLiteral("確認した日"), QStringLiteral("確認者（署名・印）"), QStringLiteral("保管場所")};
    p.font(Mincho, 9.5);
    for (int i = 0; i < 3; ++i) {
        p.box(boxes[i], y, boxes[i + 1], y + 26, 1);
        p.line(boxes[i], y + 7, boxes[i + 1], y + 7, 1);
        p.text(boxes[i] + 2, y + 1.8, heads[i], boxes[i + 1] - boxes[i] - 4);
    }
}

QByteArray VerificationSlipPdf(const VerificationSlip &slip)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PaperResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("発行書類 検証票"));
        writer.setCreator(QStringLiteral("Corvassa"));
        QPainter painter;
        if (!painter.begin(&writer)) throw PrintError(Writing, QStringLiteral("PDFを作れません。"));
        PainterTarget target(painter);
        DrawVerificationSlip(slip, target);
        if (!painter.end()) throw PrintError(Writing, QStringLiteral("PDFを書き終えられません。"));
    }
    return bytes;
}

void PrintVerificationSlip(const VerificationSlip &slip, PageSink &printer)
{
    DrawTarget &target = printer.beginDocument(QStringLiteral("発行書類 検証票"));
    try {
        DrawVerificationSlip(slip, target);
    } catch (...) {
        printer.abortDocument();
        throw;
    }
    printer.endDocument();
}
