// The tabs of 労務単価・材料費等の設定 as they are built: their grids, boxes and version rows.
#include "frm_roumu.h"
#include "frm_roumu_parts.h"

#include "shell/ok_cancel_row.h"

#include "estimate/cost_statement.h"
#include "estimate/estimate_session.h"
#include "import/design_rate_table.h"
#include "master/master_document.h"
#include "master/prefectures.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"
#include "store/store_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

using namespace RoumuParts;

QLineEdit *RoumuParts::numberBox(QWidget *parent, const QString &name, const QString &caption)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(caption);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMaximumWidth(110);
    return edit;
}

// autoDefault is off, so a focused button does not become the dialog's default, and Enter in a box
// still goes to OK.
QPushButton *RoumuParts::button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The calendar popup lets the user pick the date. TableDateText turns the chosen QDate into the
// key that is stored.
QDateEdit *RoumuParts::dateBox(QWidget *parent, const char *name, const QString &caption, const QDate &date)
{
    auto *d = new QDateEdit(date, parent);
    d->setObjectName(QLatin1String(name));
    d->setAccessibleName(caption);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    return d;
}

// The row of a tab that picks a version by its date, and makes a new one from a date.
QHBoxLayout *RoumuParts::versionRow(QWidget *parent, QComboBox *dates, QDateEdit *newDate, QPushButton *add, QPushButton *remove)
{
    // remove may be null. The design tab passes null because it has no removal.
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("適用日"), parent);
    label->setBuddy(dates);
    row->addWidget(label);
    row->addWidget(dates, 1);
    auto *from = new QLabel(QStringLiteral("新しい表の適用日"), parent);
    from->setBuddy(newDate);
    row->addSpacing(12);
    row->addWidget(from);
    row->addWidget(newDate);
    row->addWidget(add);
    if (remove) row->addWidget(remove);
    return row;
}

QComboBox *RoumuParts::prefectureBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(caption);
    // Codes run from 0 to PrefectureCount inclusive, with each code stored as item data. Code 0 is
    // first, which is where the findData fallbacks land, and showStatus treats 0 as no prefecture
    // set.
    for (int code = 0; code <= PrefectureCount; ++code) box->addItem(PrefectureName(code), code);
    box->setMaxVisibleItems(16);
    return box;
}

QWidget *frmRoumu::labourTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    mLabourDate = new QComboBox(tab);
    mLabourDate->setObjectName(QStringLiteral("CMB_RoumuDate"));
    mLabourDate->setAccessibleName(QStringLiteral("労務単価の適用日"));
    mNewLabourDate = dateBox(tab, "DTE_Roumu", QStringLiteral("新しい労務単価の適用日"), mToday);
    QPushButton *add = button(tab, "CMD_RoumuAdd", QStringLiteral("表を追加"));
    QPushButton *remove = button(tab, "CMD_RoumuDel", QStringLiteral("この表を削除"));
    layout->addLayout(versionRow(tab, mLabourDate, mNewLabourDate, add, remove));
    connect(add, &QPushButton::clicked, this, &frmRoumu::addLabourVersion);
    connect(remove, &QPushButton::clicked, this, &frmRoumu::removeLabourVersion);
    // activated fires only on a user's choice, not on fillDateBox's setCurrentIndex, so refilling
    // the box does not call this again. When the shown version cannot be taken, the box returns to
    // its date and the grid keeps the typed values.
    connect(mLabourDate, &QComboBox::activated, this, [this] {
        const QString date = mLabourDate->currentData().toString();
        if (date == mLabourShown) return;
        if (!takeLabour()) {
            mLabourDate->setCurrentIndex(mLabourDate->findData(mLabourShown));
            return;
        }
        mLabourShown = date;
        showLabour();
    });

    mGrid = new QTableWidget(0, 2, tab);
    mGrid->setObjectName(QStringLiteral("GRD_Roumu"));
    mGrid->setAccessibleName(QStringLiteral("労務単価"));
    mGrid->setHorizontalHeaderLabels({QStringLiteral("職種"), QStringLiteral("会社の労務単価（円／人工）")});
    mGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mGrid->setColumnWidth(1, 190);
    mGrid->setMinimumSize(440, 220);
    layout->addWidget(mGrid);
    auto *rowButtons = new QHBoxLayout;
    QPushButton *addRow = button(tab, "CMD_Add", QStringLiteral("行の追加"));
    // A new row starts with an empty trade and a rate of "0", and the trade cell opens for
    // editing. takeLabour refuses the row if the trade is left empty.
    connect(addRow, &QPushButton::clicked, this, [this] {
        const int row = mGrid->rowCount();
        mGrid->insertRow(row);
        mGrid->setItem(row, 0, new QTableWidgetItem);
        auto *rate = new QTableWidgetItem(QStringLiteral("0"));
        rate->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mGrid->setItem(row, 1, rate);
        mGrid->editItem(mGrid->item(row, 0));
    });
    QPushButton *removeRow = button(tab, "CMD_Del", QStringLiteral("行の削除"));
    // Rows are removed only in the grid; mWanted changes when takeLabour next runs.
    connect(removeRow, &QPushButton::clicked, this, [this] {
        if (mGrid->currentRow() >= 0) mGrid->removeRow(mGrid->currentRow());
    });
    rowButtons->addWidget(addRow);
    rowButtons->addWidget(removeRow);
    rowButtons->addStretch();
    layout->addLayout(rowButtons);
    layout->addWidget(new QLabel(QStringLiteral("見積の行は、見積の日付に適用される表の単価を取り、その後は表を変えても変わりません。"), tab));
    return tab;
}

QWidget *frmRoumu::ratesTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    mRatesDate = new QComboBox(tab);
    mRatesDate->setObjectName(QStringLiteral("CMB_RyoritsuDate"));
    mRatesDate->setAccessibleName(QStringLiteral("保険料率などの適用日"));
    mNewRatesDate = dateBox(tab, "DTE_Ryoritsu", QStringLiteral("新しい保険料率などの適用日"), mToday);
    QPushButton *add = button(tab, "CMD_RyoritsuAdd", QStringLiteral("表を追加"));
    QPushButton *remove = button(tab, "CMD_RyoritsuDel", QStringLiteral("この表を削除"));
    layout->addLayout(versionRow(tab, mRatesDate, mNewRatesDate, add, remove));
    connect(add, &QPushButton::clicked, this, &frmRoumu::addRatesVersion);
    connect(remove, &QPushButton::clicked, this, &frmRoumu::removeRatesVersion);
    connect(mRatesDate, &QComboBox::activated, this, [this] {
        const QString date = mRatesDate->currentData().toString();
        if (date == mRatesShown) return;
        if (!takeRates()) {
            mRatesDate->setCurrentIndex(mRatesDate->findData(mRatesShown));
            return;
        }
        mRatesShown = date;
        showRates();
    });

    auto *welfare = new QGroupBox(QStringLiteral("法定福利費（事業主負担の率 ％）"), tab);
    auto *welfareForm = new QFormLayout(welfare);
    for (int i = 0; i < InsuranceCount; ++i) {
        const QString name = InsuranceName(Insurance(i));
        // Object names end in the insurance index, so box i always holds
        // InsuranceName(Insurance(i)).
        mInsurance[size_t(i)] = numberBox(welfare, QStringLiteral("TXT_Hoken_%1").arg(i), name);
        welfareForm->addRow(name, mInsurance[size_t(i)]);
    }
    layout->addWidget(welfare);
    auto *others = new QGroupBox(QStringLiteral("そのほかの既定値（工種ごとに変えられます）"), tab);
    auto *othersForm = new QFormLayout(others);
    mSafety = numberBox(others, QStringLiteral("TXT_Anzen"), QStringLiteral("安全衛生経費（工種の金額に対する％）"));
    othersForm->addRow(mSafety->accessibleName(), mSafety);
    mKentaikyo = numberBox(others, QStringLiteral("TXT_Kentai"), QStringLiteral("建退共掛金（円／人工）"));
    othersForm->addRow(mKentaikyo->accessibleName(), mKentaikyo);
    layout->addWidget(others);
    layout->addStretch();
    return tab;
}

QWidget *frmRoumu::designTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    auto *where = new QHBoxLayout;
    mDesignPrefecture = prefectureBox(tab, "CMB_Ken", QStringLiteral("設計労務単価の都道府県"));
    auto *prefLabel = new QLabel(QStringLiteral("都道府県"), tab);
    prefLabel->setBuddy(mDesignPrefecture);
    where->addWidget(prefLabel);
    where->addWidget(mDesignPrefecture);
    QPushButton *import = button(tab, "CMD_Import", QStringLiteral("国土交通省の表を読み込む..."));
    where->addStretch();
    where->addWidget(import);
    layout->addLayout(where);
    mDesignDate = new QComboBox(tab);
    mDesignDate->setObjectName(QStringLiteral("CMB_SekkeiDate"));
    mDesignDate->setAccessibleName(QStringLiteral("設計労務単価の適用日"));
    // A new design date starts on 1 March of FiscalYear(mToday).
    mNewDesignDate = dateBox(tab, "DTE_Sekkei", QStringLiteral("新しい設計労務単価の適用日"), QDate(FiscalYear(mToday), 3, 1));
    QPushButton *add = button(tab, "CMD_SekkeiAdd", QStringLiteral("適用日を追加"));
    layout->addLayout(versionRow(tab, mDesignDate, mNewDesignDate, add, nullptr));
    connect(add, &QPushButton::clicked, this, &frmRoumu::addDesignDate);
    connect(import, &QPushButton::clicked, this, &frmRoumu::importDesignRates);
    // One handler serves both boxes, because a design version is a date and prefecture pair. If
    // the shown grid cannot be taken, both boxes go back to the pair that is shown.
    auto switchTo = [this] {
        const int prefecture = mDesignPrefecture->currentData().toInt();
        const QString date = mDesignDate->currentData().toString();
        if (prefecture == mDesignPrefectureShown && date == mDesignDateShown) return;
        if (!takeDesign()) {
            mDesignPrefecture->setCurrentIndex(mDesignPrefecture->findData(mDesignPrefectureShown));
            mDesignDate->setCurrentIndex(mDesignDate->findData(mDesignDateShown));
            return;
        }
        mDesignPrefectureShown = prefecture;
        mDesignDateShown = date;
        showDesign();
    };
    connect(mDesignPrefecture, &QComboBox::activated, this, switchTo);
    connect(mDesignDate, &QComboBox::activated, this, switchTo);

    mDesignGrid = new QTableWidget(0, 2, tab);
    mDesignGrid->setObjectName(QStringLiteral("GRD_Sekkei"));
    mDesignGrid->setAccessibleName(QStringLiteral("設計労務単価"));
    mDesignGrid->setHorizontalHeaderLabels({QStringLiteral("職種"), QStringLiteral("設計労務単価（円／人工）")});
    mDesignGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mDesignGrid->setColumnWidth(1, 190);
    mDesignGrid->setMinimumSize(440, 220);
    layout->addWidget(mDesignGrid);
    mDesignNote = new QLabel(tab);
    mDesignNote->setObjectName(QStringLiteral("LBL_Sekkei"));
    mDesignNote->setWordWrap(true);
    layout->addWidget(mDesignNote);
    return tab;
}

QWidget *frmRoumu::policyTab()
{
    auto *tab = new QWidget(this);
    auto *form = new QFormLayout(tab);
    mOnTop = new QCheckBox(QStringLiteral("法定福利費を単価に含めず、見積に別に計上する"), tab);
    mOnTop->setObjectName(QStringLiteral("CHK_Betto"));
    form->addRow(mOnTop);
    mShare = numberBox(tab, QStringLiteral("TXT_Kijun"), QStringLiteral("労務費の基準（設計労務単価の％）"));
    form->addRow(mShare->accessibleName(), mShare);
    mCareShare = numberBox(tab, QStringLiteral("TXT_Kaigo"), QStringLiteral("介護保険の対象（40〜64歳の労務費の％）"));
    form->addRow(mCareShare->accessibleName(), mCareShare);
    mPrefecture = prefectureBox(tab, "CMB_KaishaKen", QStringLiteral("会社の都道府県（新しい見積の工事の都道府県）"));
    form->addRow(mPrefecture->accessibleName(), mPrefecture);
    // currentIndexChanged fires on any change, including showRead's setCurrentIndex, so the status
    // line follows the unsaved choice. The prefecture is stored only by OK.
    connect(mPrefecture, &QComboBox::currentIndexChanged, this, [this] {
        if (mStatus) showStatus();
    });
    // The care share entered above is the part of labour cost paid to workers aged 40 to 64.
    auto *note = new QLabel(QStringLiteral("介護保険料は40〜64歳の人だけが払います。労務費のうち、その年齢の職人の分の割合を入れてください。"), tab);
    note->setWordWrap(true);
    form->addRow(note);
    return tab;
}

