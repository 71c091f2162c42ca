/*
 * Shows what a price-list import would change before anything is written. Helpers in the unnamed
 * namespace build one list each from the PriceImportPlan: additions, name changes and price
 * changes. The name and price lists report their counts, which feed the tab titles and the
 * summary. Refused lines always get a tab, and lines to check get one only when there are some.
 * The dialog writes nothing: 読込み実行 accepts so the caller can apply the plan, and it is disabled
 * when the plan has no changes.
 */
#include "frm_price_import.h"

#include "master/price_list.h"
#include "shell/text_rules.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

// Parts that are zero are left out, e.g. (3, 12, 0) gives "3-12" and (3, 0, 0) gives "3".
QString codeText(qint16 d, qint16 c = 0, qint16 s = 0, bool allocated = false)
{
    QString t = QString::number(d);
    if (c) t += u'-' + QString::number(c);
    if (s) t += u'-' + QString::number(s);
    // A code the file did not give is the next free one, taken when the list is read in.
    if (allocated) t += QStringLiteral("（自動）");
    return t;
}

// Prices keep their decimals (a price may be 12.5 yen) and get thousands separators.
QString priceText(Currency value)
{
    QString plain = CurrencyText(value);
    // The sign is removed before splitting, so the whole part handed to FormatAmount is never
    // negative and a value such as "-0.5" keeps its sign. E.g. "-1234.5" splits into "-", "1234"
    // and ".5", which are rejoined around the formatted whole.
    const bool negative = plain.startsWith(u'-');
    if (negative) plain.remove(0, 1);
    const qsizetype dot = plain.indexOf(u'.');
    const QString whole = dot < 0 ? plain : plain.left(dot);
    const QString fraction = dot < 0 ? QString() : plain.mid(dot);
    return (negative ? QStringLiteral("-") : QString()) + FormatAmount(whole.toLongLong(), AmountPattern::Zero) + fraction;
}

// Only a positive difference gets a "+"; zero and negative values are printed as they are.
QString signedPrice(Currency value) { return value > Currency() ? u'+' + priceText(value) : priceText(value); }

QTreeWidget *makeList(QWidget *parent, const QString &name, const QString &accessible, const QStringList &headings,
                      const QList<int> &widths, const QList<int> &rightColumns)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessible);
    list->setHeaderLabels(headings);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < widths.size(); ++c) list->setColumnWidth(c, widths[c]);
    // Only the headings of the given columns are aligned here; addRow aligns each row's cells.
    for (int c : rightColumns) list->headerItem()->setTextAlignment(c, Right);
    return list;
}

// The item is created with the list as parent, so rows appear in the order they are added. Column
// 0 always holds the line number and is always right-aligned.
QTreeWidgetItem *addRow(QTreeWidget *list, const QStringList &texts, const QList<int> &rightColumns)
{
    auto *item = new QTreeWidgetItem(list, texts);
    item->setTextAlignment(0, Right);
    for (int c : rightColumns) item->setTextAlignment(c, Right);
    return item;
}

QString lineText(int line) { return QString::number(line); }
// New classes and items.
QTreeWidget *addedList(QWidget *parent, const PriceImportPlan &plan)
{
    const QList<int> newRight{7};
    QTreeWidget *added = makeList(parent, QStringLiteral("List_New"), QStringLiteral("追加される分類と項目"),
                                  {QStringLiteral("行"), QStringLiteral("区分"), QStringLiteral("コード"),
                                   QStringLiteral("名称"), QStringLiteral("種別"), QStringLiteral("形状寸法"),
                                   QStringLiteral("数量書式"), QStringLiteral("単価")},
                                  {56, 70, 130, 180, 170, 110, 70, 90}, newRight);
    for (const ClassChange &c : plan.newMajors)
        addRow(added, {lineText(c.line), QStringLiteral("大分類"), codeText(c.dcode, 0, 0, c.codeAllocated), c.name}, newRight);
    for (const ClassChange &c : plan.newMiddles)
        addRow(added, {lineText(c.line), QStringLiteral("中分類"), codeText(c.dcode, c.ccode, 0, c.codeAllocated), c.name},
               newRight);
    for (const ItemChange &c : plan.newItems) {
        const MinorClass &m = c.item;
        addRow(added,
               {lineText(c.line), QStringLiteral("小分類"), codeText(m.DCODE, m.CCODE, m.SCODE, c.codeAllocated), m.名称,
                m.種別, m.形状寸法, m.数量書式, priceText(m.単価)},
               newRight);
    }

    return added;
}

// Changed names, one line per text that changes; `textChanges` counts the items renamed.
QTreeWidget *namesList(QWidget *parent, const PriceImportPlan &plan, int &textChanges)
{
    QTreeWidget *names = makeList(parent, QStringLiteral("List_Names"), QStringLiteral("変更される名称"),
                                  {QStringLiteral("行"), QStringLiteral("区分"), QStringLiteral("コード"),
                                   QStringLiteral("項目"), QStringLiteral("変更前"), QStringLiteral("変更後")},
                                  {56, 70, 100, 100, 260, 260}, {});
    for (const ClassChange &c : plan.renamedMajors)
        addRow(names, {lineText(c.line), QStringLiteral("大分類"), codeText(c.dcode), QStringLiteral("大分類名称"), c.oldName, c.name}, {});
    for (const ClassChange &c : plan.renamedMiddles)
        addRow(names, {lineText(c.line), QStringLiteral("中分類"), codeText(c.dcode, c.ccode), QStringLiteral("中分類名称"), c.oldName, c.name},
               {});
    textChanges = 0;
    for (const ItemChange &c : plan.changedItems) {
        if (!c.textsChanged()) continue;
        ++textChanges;
        const MinorClass &m = c.item, &o = *c.old;
        const QString code = codeText(m.DCODE, m.CCODE, m.SCODE);
        // The four item text fields compared, each as its label with the old and new text.
        const struct { const char16_t *field; QString before, after; } fields[] = {
            {u"小分類名称", o.名称, m.名称}, {u"種別", o.種別, m.種別}, {u"形状寸法", o.形状寸法, m.形状寸法},
            {u"数量書式", o.数量書式, m.数量書式}};
        for (const auto &f : fields)
            if (f.before != f.after)
                addRow(names, {lineText(c.line), QStringLiteral("小分類"), code, QString::fromUtf16(f.field), f.before, f.after}, {});
    }

    return names;
}

// Changed prices with the difference, and changed cost prices beside them; `priceChanges`
// counts the items.
QTreeWidget *pricesList(QWidget *parent, const PriceImportPlan &plan, int &priceChanges)
{
    const QList<int> priceRight{4, 5, 6, 7, 8};
    QTreeWidget *prices = makeList(parent, QStringLiteral("List_Prices"), QStringLiteral("変更される単価"),
                                   {QStringLiteral("行"), QStringLiteral("コード"), QStringLiteral("名称"),
                                    QStringLiteral("形状寸法"), QStringLiteral("変更前"), QStringLiteral("変更後"),
                                    QStringLiteral("差額"), QStringLiteral("原価（前）"), QStringLiteral("原価（後）")},
                                   {56, 100, 200, 110, 90, 90, 90, 90, 90}, priceRight);
    auto costText = [](const std::optional<Currency> &cost) { return cost ? priceText(*cost) : QStringLiteral("不明"); };
    priceChanges = 0;
    for (const ItemChange &c : plan.changedItems) {
        // A new composition shows among the price changes: it is what the price is made of.
        if (!c.priceChanged() && !c.compositionChanged() && !c.costChanged()) continue;
        ++priceChanges;
        const MinorClass &m = c.item;
        // A composition change fills the price columns even when the price is the same, and the
        // difference then shows as 0 without a sign.
        const bool price = c.priceChanged() || c.compositionChanged(), cost = c.costChanged();
        addRow(prices,
               {lineText(c.line), codeText(m.DCODE, m.CCODE, m.SCODE), m.名称, m.形状寸法,
                price ? priceText(c.old->単価) : QString(), price ? priceText(m.単価) : QString(),
                price ? signedPrice(m.単価 - c.old->単価) : QString(), cost ? costText(c.old->原価単価) : QString(),
                cost ? costText(m.原価単価) : QString()},
               priceRight);
    }

    return prices;
}

// The first line either counts each kind of change or says nothing differs. Refused and warning
// lines are added only when there are some, and the note that nothing is deleted is always last.
QString summaryText(const PriceImportPlan &plan, int nameCount, int priceChanges)
{
    QString text;
    if (plan.hasChanges()) {
        text = QStringLiteral("大分類の追加 %1、中分類の追加 %2、小分類の追加 %3、名称の変更 %4、単価の変更 %5、変更なし %6 行。")
                   .arg(plan.newMajors.size()).arg(plan.newMiddles.size()).arg(plan.newItems.size())
                   .arg(nameCount).arg(priceChanges).arg(plan.unchangedRows);
    } else {
        text = QStringLiteral("単価マスタと違うところはありません（変更なし %1 行）。").arg(plan.unchangedRows);
    }
    if (!plan.refused.empty())
        text += QStringLiteral("\n読み込めない %1 行は読み込まれません。").arg(plan.refused.size());
    if (!plan.warnings.empty())
        text += QStringLiteral("\n%1 行に表計算ソフトの数式かエラーのような値があります（確かめる行）。").arg(plan.warnings.size());
    text += QStringLiteral("\n削除される項目はありません。");
    return text;
}
}

frmPriceImport::frmPriceImport(const PriceImportPlan &plan, const QString &fileName, QWidget *parent)
    : QDialog(parent), mTabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("frmPriceImport"));
    setWindowTitle(QStringLiteral("単価表の読込み"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    mTabs->setObjectName(QStringLiteral("Tab_Changes"));

    QTreeWidget *added = addedList(this, plan);
    int textChanges = 0;
    QTreeWidget *names = namesList(this, plan, textChanges);
    int priceChanges = 0;
    QTreeWidget *prices = pricesList(this, plan, priceChanges);
    // Refused lines.
    QTreeWidget *refused = makeList(this, QStringLiteral("List_Refused"), QStringLiteral("読み込めない行"),
                                    {QStringLiteral("行"), QStringLiteral("理由")}, {56, 700}, {});
    for (const RefusedRow &r : plan.refused) addRow(refused, {lineText(r.line), r.reason}, {});

    // These counts are the tab titles. nameCount adds class renames to the items whose texts
    // change, so it counts items, not rows.
    const int newCount = int(plan.newMajors.size() + plan.newMiddles.size() + plan.newItems.size());
    const int nameCount = int(plan.renamedMajors.size() + plan.renamedMiddles.size()) + textChanges;
    mTabs->addTab(added, QStringLiteral("追加（%1）").arg(newCount));
    mTabs->addTab(names, QStringLiteral("名称の変更（%1）").arg(nameCount));
    mTabs->addTab(prices, QStringLiteral("単価の変更（%1）").arg(priceChanges));
    mTabs->addTab(refused, QStringLiteral("読み込めない行（%1）").arg(plan.refused.size()));
    // Rows that are read but hold what a spreadsheet left of a formula: shown, never opened on
    // first. Without such rows there is no tab, and no list (it would lie loose over the dialog).
    if (!plan.warnings.empty()) {
        QTreeWidget *warnings = makeList(this, QStringLiteral("List_Warnings"), QStringLiteral("確かめる行"),
                                         {QStringLiteral("行"), QStringLiteral("理由")}, {56, 700}, {});
        for (const RefusedRow &r : plan.warnings) addRow(warnings, {lineText(r.line), r.reason}, {});
        mTabs->addTab(warnings, QStringLiteral("確かめる行（%1）").arg(plan.warnings.size()));
    }
    // Open on the first tab that has something to show.
    for (int i = 0; i < mTabs->count(); ++i) {
        // list(i) assumes every tab is a QTreeWidget; any other widget would make the cast give
        // null here.
        if (list(i)->topLevelItemCount() > 0) {
            mTabs->setCurrentIndex(i);
            break;
        }
    }

    // The label shows only the file name and the encoding it was read in; the full path is in the
    // tooltip.
    auto *file = new QLabel(QStringLiteral("%1（%2）")
                                .arg(QFileInfo(fileName).fileName(),
                                     EncodingName(plan.encoding)),
                            this);
    file->setObjectName(QStringLiteral("Lbl_File"));
    file->setToolTip(fileName);

    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("Lbl_Summary"));
    const QString text = summaryText(plan, nameCount, priceChanges);
    summary->setText(text);

    auto *apply = new QPushButton(QStringLiteral("読込み実行"), this);
    apply->setObjectName(QStringLiteral("Com_Apply"));
    apply->setEnabled(plan.hasChanges());
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("Com_Can"));
    // Cancel is the default button, so pressing Enter closes without importing.
    cancel->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(summary, 1);
    buttons->addWidget(apply, 0, Qt::AlignBottom);
    buttons->addWidget(cancel, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(mTabs, 1);
    layout->addLayout(buttons);
    resize(960, 520);
}

// Gives null when `tab` is out of range or its widget is not a QTreeWidget.
QTreeWidget *frmPriceImport::list(int tab) const { return qobject_cast<QTreeWidget *>(mTabs->widget(tab)); }
