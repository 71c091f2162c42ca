/*
 * A dialog over a CustomerDocument, which holds the customers and the undo history. Each change
 * goes through the document, and its customersChanged signal refills the table, keeping the
 * selection by code. fillList filters by the folded search words and the stopped checkbox, and
 * showSelection enables the buttons for the selected row. Edits run through save, which turns a
 * refusal or a row changed elsewhere into a message, and the File menu exports and imports CSV.
 */
#include "frm_torihikisaki.h"

#include "frm_torihikisaki_edit.h"

#include "customer/customer_checks.h"
#include "customer/customer_csv.h"
#include "customer/customer_document.h"
#include "estimate/estimate_search.h"
#include "shell/design_units.h"
#include "shell/honorific.h"
#include "shell/menu_builder.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/store_error.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column order shared by the header labels, the widths array and the texts that fillList builds.
enum Column { Code, Name, Honorific, Terms, Phone, Person, State, ColumnCount };

// Buttons are not auto-default, so Enter in the search box does not press one.
QPushButton *button(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}
}

frmTorihikisaki::frmTorihikisaki(Store &store, Messenger &messenger, QWidget *parent)
    : QDialog(parent), mStore(store), mMessenger(messenger), mDocument(std::make_unique<CustomerDocument>(store, messenger)),
      mFolding(std::make_unique<SearchFolding>())
{
    setObjectName(QStringLiteral("frmTorihikisaki"));
    setWindowTitle(QStringLiteral("取引先"));
    setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 9));

    mSearch = new QLineEdit;
    mSearch->setObjectName(QStringLiteral("txtKensaku"));
    mSearch->setAccessibleName(QStringLiteral("検索"));
    mSearch->setPlaceholderText(QStringLiteral("名前・住所・担当者・電話の一部（かな・カナ・全角半角を問わず）"));
    auto *searchCaption = new QLabel(QStringLiteral("検索"));
    searchCaption->setBuddy(mSearch);
    mShowStopped = new QCheckBox(QStringLiteral("取引停止も表示"));
    mShowStopped->setObjectName(QStringLiteral("chkTeishi"));
    auto *search = new QHBoxLayout;
    search->addWidget(searchCaption);
    search->addWidget(mSearch, 1);
    search->addWidget(mShowStopped);

    mList = new QTableWidget(0, ColumnCount);
    mList->setObjectName(QStringLiteral("lstTorihikisaki"));
    mList->setAccessibleName(QStringLiteral("取引先の一覧"));
    mList->setHorizontalHeaderLabels({QStringLiteral("コード"), QStringLiteral("名称"), QStringLiteral("敬称"), QStringLiteral("締日・支払条件"),
                                      QStringLiteral("電話"), QStringLiteral("担当者"), QStringLiteral("状態")});
    mList->verticalHeader()->hide();
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mList->horizontalHeader()->setStretchLastSection(true);
    const int widths[ColumnCount] = {50, 200, 44, 330, 110, 80, 60};
    for (int c = 0; c < ColumnCount; ++c) mList->setColumnWidth(c, widths[c]);
    // Row height is the font height plus 8 pixels.
    mList->verticalHeader()->setDefaultSectionSize(mList->fontMetrics().height() + 8);

    mCount = new QLabel;
    mCount->setObjectName(QStringLiteral("lblCount"));
    QPushButton *add = button("Com_Add", QStringLiteral("追加"));
    mChange = button("Com_Change", QStringLiteral("変更"));
    mStop = button("Com_Stop", QStringLiteral("取引停止"));
    QPushButton *close = button("Com_Close", QStringLiteral("閉じる"));
    connect(add, &QPushButton::clicked, this, &frmTorihikisaki::Com_Add);
    connect(mChange, &QPushButton::clicked, this, &frmTorihikisaki::Com_Change);
    connect(mStop, &QPushButton::clicked, this, &frmTorihikisaki::Com_Stop);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(mCount, 1);
    for (QPushButton *b : {add, mChange, mStop, close}) buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    // Must follow the creation of the layout, because buildMenus puts the menu bar on layout().
    buildMenus();
    layout->addLayout(search);
    layout->addWidget(mList, 1);
    layout->addLayout(buttons);
    resize(px(13500), px(7200));

    // Refilling after a search change or a toggle keeps the selected customer selected when it is
    // still shown.
    connect(mSearch, &QLineEdit::textChanged, this, [this] { fillList(selectedCode()); });
    connect(mShowStopped, &QCheckBox::toggled, this, [this] { fillList(selectedCode()); });
    connect(mList, &QTableWidget::itemSelectionChanged, this, &frmTorihikisaki::showSelection);
    connect(mList, &QTableWidget::cellDoubleClicked, this, [this] { Com_Change(); });
    // A code of 0 from the document falls back to the current selection.
    connect(mDocument.get(), &CustomerDocument::customersChanged, this, [this](qint32 code) { fillList(code ? code : selectedCode()); });
    connect(mDocument.get(), &Document::undoStateChanged, this, &frmTorihikisaki::showUndoState);
    // The table is filled before the undo state is shown, and the search box gets focus last.
    fillList();
    showUndoState();
    mSearch->setFocus();
}

frmTorihikisaki::~frmTorihikisaki() = default;

void frmTorihikisaki::buildMenus()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    QMenu *f = AddMenu(bar, "MENU_TF", QStringLiteral("ファイル"));
    AddItem(f, "MENU_TF1", QStringLiteral("CSV書出し..."), this, &frmTorihikisaki::MENU_TF1);
    AddItem(f, "MENU_TF2", QStringLiteral("CSV読込み..."), this, &frmTorihikisaki::MENU_TF2);
    AddSeparator(f, "MENU_TL1");
    AddItem(f, "MENU_TF9", QStringLiteral("閉じる"), this, &QDialog::accept);
    QMenu *e = AddMenu(bar, "MENU_TE", QStringLiteral("編集"));
    mUndo = AddItem(e, "MENU_TE1", QStringLiteral("元に戻す"), mDocument.get(), &Document::undo);
    mUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    mRedo = AddItem(e, "MENU_TE2", QStringLiteral("やり直し"), mDocument.get(), &Document::redo);
    mRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    layout()->setMenuBar(bar);
}

void frmTorihikisaki::showUndoState()
{
    // Shows the step name after the verb when there is one, such as "元に戻す: " followed by the step;
    // otherwise just the verb.
    auto show = [](QAction *a, const QString &verb, bool can, const QString &step) {
        a->setEnabled(can);
        a->setText(can && !step.isEmpty() ? verb + QStringLiteral(": ") + step : verb);
    };
    show(mUndo, QStringLiteral("元に戻す"), mDocument->canUndo(), mDocument->undoText());
    show(mRedo, QStringLiteral("やり直し"), mDocument->canRedo(), mDocument->redoText());
}

int frmTorihikisaki::selectedCode() const
{
    const QList<QTableWidgetItem *> items = mList->selectedItems();
    // The code is read from UserRole on the Code column of the first selected item; 0 means no
    // selection.
    return items.isEmpty() ? 0 : mList->item(items.front()->row(), Code)->data(Qt::UserRole).toInt();
}

void frmTorihikisaki::fillList(int select)
{
    const QStringList words = mFolding->queryWords(mSearch->text());
    const bool stopped = mShowStopped->isChecked();
    // Blocks itemSelectionChanged while the rows are rebuilt; showSelection is called once at the
    // end instead.
    const QSignalBlocker quiet(mList);
    mList->setRowCount(0);
    int shown = 0, selectRow = -1;
    for (const Customer &c : mDocument->customers()) {
        // Stopped customers are hidden unless the box is checked, except the one to be selected.
        // This keeps a customer that was just stopped visible and selected.
        if (c.取引停止 && !stopped && c.コード != select) continue;
        // Every query word must be found in the folded name, address, person, phone, mail and note
        // joined together.
        if (!words.isEmpty() &&
            !MatchesAllWords(mFolding->fold(QStringList{c.名称, c.住所, c.担当者, c.電話, c.メール, c.備考}.join(u'\n')), words))
            continue;
        const int row = mList->rowCount();
        mList->insertRow(row);
        const QStringList texts{QString::number(c.コード), c.名称, HonorificCaption(c.敬称), CustomerTermsText(c), c.電話, c.担当者,
                                c.取引停止 ? QStringLiteral("取引停止") : QString()};
        for (int col = 0; col < ColumnCount; ++col) {
            auto *item = new QTableWidgetItem(texts[col]);
            if (col == Code) {
                // The code is kept as data, and selectedCode reads it back from this item.
                item->setData(Qt::UserRole, c.コード);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            if (c.取引停止) item->setForeground(Qt::gray);
            mList->setItem(row, col, item);
        }
        if (c.コード == select) selectRow = row;
        ++shown;
    }
    if (selectRow >= 0) mList->selectRow(selectRow);
    // Shows the shown count against the total, for example "3件（全10件）".
    mCount->setText(QStringLiteral("%1件（全%2件）").arg(shown).arg(mDocument->customers().size()));
    showSelection();
}

void frmTorihikisaki::showSelection()
{
    const CustomerDocument &doc = *mDocument;
    const Customer *c = doc.find(selectedCode());
    // Change and stop are enabled only when the selected code is found in the document.
    mChange->setEnabled(c);
    mStop->setEnabled(c);
    // For a stopped customer the button reads 取引再開, and Com_Stop then clears the stop.
    mStop->setText(c && c->取引停止 ? QStringLiteral("取引再開") : QStringLiteral("取引停止"));
}

void frmTorihikisaki::save(const std::function<void()> &operation)
{
    Attempt(mMessenger, [&] {
        try {
            // A refused customer only shows its reason. A row changed elsewhere offers a reload;
            // other exceptions are left to Attempt.
            operation();
        } catch (const CustomerRefused &e) {
            mMessenger.errorBox(e.detail());
        } catch (const RowChangedElsewhere &e) {
            if (mMessenger.questionBox(e.detail() + QStringLiteral("\n取引先を読み直しますか？")) == Messenger::Yes) mDocument->reload();
        }
    });
}

void frmTorihikisaki::Com_Add()
{
    Customer fresh;
    // The search text seeds the new customer's name.
    fresh.名称 = mSearch->text().trimmed();
    frmTorihikisakiEdit form(fresh, mDocument->customers(), mMessenger, this);
    if (form.exec() != QDialog::Accepted) return;
    save([&] {
        const qint32 code = mDocument->add(form.customer());
        // Clearing the search refills the list through textChanged; fillList(code) then selects
        // the new customer.
        mSearch->clear();
        fillList(code);
    });
}

void frmTorihikisaki::Com_Change()
{
    const Customer *c = mDocument->find(selectedCode());
    if (!c) return;
    frmTorihikisakiEdit form(*c, mDocument->customers(), mMessenger, this);
    if (form.exec() != QDialog::Accepted) return;
    save([&] { mDocument->change(form.customer()); });
}

void frmTorihikisaki::Com_Stop()
{
    const Customer *c = mDocument->find(selectedCode());
    if (!c) return;
    // Code and new state are taken before the change, so the lambda uses these values rather than
    // the pointer into the document's customers.
    const qint32 code = c->コード;
    const bool stop = !c->取引停止;
    save([&] { mDocument->setStopped(code, stop); });
}

void frmTorihikisaki::MENU_TF1()
{
    const QString file = mMessenger.saveFileName(QStringLiteral("取引先のCSV書出し"), QStringLiteral("取引先.csv"),
                                                 QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty()) return;
    // 0 is Shift_JIS and 1 is UTF-8; a negative answer cancels.
    const int encoding = mMessenger.choiceBox(QStringLiteral("文字コードを選んでください。\nShift_JIS は Excel でそのまま開けます。"),
                                              {QStringLiteral("Shift_JIS"), QStringLiteral("UTF-8")});
    if (encoding < 0) return;
    Attempt(mMessenger, [&] {
        const QString operation = QStringLiteral("取引先のCSV書出し");
        QByteArray bytes;
        QString offending;
        // When the text cannot be encoded, offending holds the text to name in the message.
        if (!EncodeText(CustomersCsvText(mDocument->customers()), encoding == 0 ? TextEncoding::ShiftJis : TextEncoding::Utf8, bytes, &offending))
            throw CustomerCsvError(operation, QStringLiteral("「%1」は Shift_JIS で書けません。UTF-8 を選んでください。").arg(offending));
        QSaveFile out(file);
        // Fails unless every byte was written and the commit succeeded, so a partial file never
        // replaces the target.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw CustomerCsvError(operation, QStringLiteral("%1 に書き込めません（%2）。").arg(file, out.errorString()));
        mMessenger.information(QStringLiteral("取引先"), QStringLiteral("%1件を %2 に書き出しました。").arg(mDocument->customers().size()).arg(file));
    });
}

void frmTorihikisaki::MENU_TF2()
{
    const QString file = mMessenger.openFileName(QStringLiteral("取引先のCSV読込み"), QString(), QStringLiteral("CSV (*.csv *.txt)"));
    if (file.isEmpty()) return;
    save([&] {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw CustomerCsvError(QStringLiteral("取引先の読込み"), QStringLiteral("%1 を開けません（%2）。").arg(file, in.errorString()));
        // The plan compares the file's bytes with the current customers, and nothing is changed
        // yet.
        const CustomerImportPlan plan = PlanCustomerImport(in.readAll(), mDocument->customers());
        const QString summary = CustomerImportSummary(plan);
        // A file with no changes gets the summary only.
        if (!plan.hasChanges()) {
            mMessenger.information(QStringLiteral("取引先の読込み"), summary + QStringLiteral("\n\n変える取引先はありません。"));
            return;
        }
        if (mMessenger.questionBox(summary + QStringLiteral("\n\nこのとおり書き込みますか？（読めない行は飛ばします。元に戻すで取り消せます）")) != Messenger::Yes)
            return;
        // Applied through the document, so the import can be undone, as the question says.
        mDocument->applyImport(plan);
    });
}
