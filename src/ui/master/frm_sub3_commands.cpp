// What the classification editor does: 登録 and 削除 at each level, the menus' commands, and its
// lists following an undo of the master.
#include "frm_sub3.h"

#include "class_grid.h"
#include "composition_box.h"
#include "frm_bulk_price.h"
#include "frm_price_export.h"
#include "frm_price_history.h"
#include "frm_price_import.h"
#include "frm_roumu.h"

#include "master/class_checks.h"
#include "master/classification_store.h"
#include "master/price_history.h"
#include "master/price_list.h"
#include "shell/messages.h"
#include "shell/numeric_text.h"
#include "shell/operation_error.h"
#include "shell/text_rules.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>

void frmSub3::Cmd_Dai_Toroku()
{
    if (const int error = ClassNameError(ClassLevel::Large, mInDai->text())) {
        mMessenger.ShowError(error);
        return;
    }
    if (!registered(Large, [&] { mMaster.registerMajor(MajorClass{mFrame.dcode, mInDai->text(), mFrame.version}); })) return;
    hideFrames();
    fillList(Large);
    keepRow(Large);
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Dai_Del()
{
    if (const int error = ClassDeleteError(ClassLevel::Large, mFrame.dcode)) {
        mMessenger.ShowError(error);
        return;
    }
    if (mMessenger.AskQuestion(11) != Messenger::Yes) return;
    if (!Attempt(mMessenger, [&] { mMaster.deleteMajor(mFrame.dcode); })) return;
    // Every list from the top, as when the window comes to the front.
    Form_Activate();
}

void frmSub3::Cmd_Chu_Toroku()
{
    if (const int error = ClassNameError(ClassLevel::Middle, mInChu->text())) {
        mMessenger.ShowError(error);
        return;
    }
    const MiddleClass entry{mFrame.dcode, mFrame.ccode, mInChu->text(), mFrame.version};
    if (!registered(Middle, [&] { mMaster.registerMiddle(entry); })) return;
    hideFrames();
    fillList(Middle);
    keepRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Chu_Del()
{
    if (const int error = ClassDeleteError(ClassLevel::Middle, mFrame.ccode)) {
        mMessenger.ShowError(error);
        return;
    }
    if (mMessenger.AskQuestion(10) != Messenger::Yes) return;
    if (!Attempt(mMessenger, [&] { mMaster.deleteMiddle(mFrame.dcode, mFrame.ccode); })) return;
    hideFrames();
    fillList(Middle);
    firstRow(Middle);
    fillList(Small);
    firstRow(Small);
}

void frmSub3::Cmd_Sho_Toroku()
{
    MinorClass entry;
    entry.DCODE = mFrame.dcode;
    entry.CCODE = mFrame.ccode;
    entry.SCODE = mFrame.scode;
    entry.版 = mFrame.version;
    entry.名称 = mInSho[0]->text();
    entry.種別 = mInSho[1]->text();
    entry.形状寸法 = mInSho[2]->text();
    entry.数量書式 = mInSho[3]->text();
    if (const int error = SmallClassEntryError(mInSho[4]->text(), entry)) {
        mMessenger.ShowError(error);
        return;
    }
    if (!ReadCostText(mInCost->text(), entry.原価単価)) {
        mMessenger.errorBox(CostEntryErrorText);
        mInCost->setFocus();
        return;
    }
    if (const QString fault = mComposition->read(entry); !fault.isEmpty()) {
        mMessenger.errorBox(fault);
        return;
    }
    // Allowed, since a price may be cut below cost; asked, since it is usually a slip.
    if (const QString excess = mComposition->excessText();
        !excess.isEmpty() && mMessenger.questionBox(excess + QStringLiteral("\nこのまま登録しますか？")) != Messenger::Yes)
        return;
    if (!registered(Small, [&] { mMaster.registerMinor(entry); })) return;

    // On to the row below, ready for the next entry. A new entry makes the list one longer, so
    // the row below the list's first blank row is always there; a blank row further down,
    // which has the new entry shown at the list's end, moves on to the blank row after it.
    ClassGrid *grid = mGrids[Small];
    fillList(Small);
    int next = mFrame.row + 1;
    if (next >= grid->rowCount()) {
        next = 0;
        while (grid->codeAt(next) != 0) ++next;
    }
    selectRow(Small, next);
    grid->scrollToItem(grid->item(next, 0));  // the next entry is typed in view
    openSmallEntry(next);
}

void frmSub3::Cmd_Sho_Del()
{
    if (const int error = ClassDeleteError(ClassLevel::Small, mFrame.scode)) {
        mMessenger.ShowError(error);
        return;
    }
    if (mMessenger.AskQuestion(9) != Messenger::Yes) return;
    if (!Attempt(mMessenger, [&] { mMaster.deleteMinor(mFrame.dcode, mFrame.ccode, mFrame.scode); })) return;
    hideFrames();
    fillList(Small);
    keepRow(Small);
}

void frmSub3::SUB_8() { mMaster.undo(); }

void frmSub3::SUB_9() { mMaster.redo(); }

void frmSub3::showUndoState()
{
    mUndo->setEnabled(mMaster.canUndo());
    mRedo->setEnabled(mMaster.canRedo());
    mUndo->setText(mMaster.canUndo() ? QStringLiteral("元に戻す: ") + mMaster.undoText() : QStringLiteral("元に戻す"));
    mRedo->setText(mMaster.canRedo() ? QStringLiteral("やり直し: ") + mMaster.redoText() : QStringLiteral("やり直し"));
}

void frmSub3::classesChanged(qint16 dcode, qint16 ccode, qint16 scode)
{
    hideFrames();
    const std::array<qint16, 3> shown{dcode, ccode, scode};
    for (Level level : {Large, Middle, Small}) {
        fillList(level);
        selectCode(level, shown[level] ? shown[level] : mCodes[level]);
    }
}

void frmSub3::selectCode(Level level, qint16 code)
{
    ClassGrid *grid = mGrids[level];
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->codeAt(row) == code && code != 0) {
            selectRow(level, row);
            grid->scrollToItem(grid->item(row, 0));
            return;
        }
    firstRow(level);
}

void frmSub3::SUB_3()
{
    frmPriceExport options(this);
    if (options.exec() != QDialog::Accepted) return;
    QString file = mMessenger.saveFileName(QStringLiteral("単価表の書出し"), QDir::home().filePath(QStringLiteral("単価表.csv")),
                                           QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty()) return;
    if (!file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) file += QStringLiteral(".csv");
    int count = 0;
    if (!Attempt(mMessenger, [&] { count = WritePriceList(mStore, file, options.encoding()); })) return;
    mMessenger.information(QStringLiteral("単価表の書出し"),
                           QStringLiteral("%1 項目を書き出しました。\n%2").arg(count).arg(QDir::toNativeSeparators(file)));
}

void frmSub3::SUB_5()
{
    frmRoumu dialog(mSession, mMaster, this);
    dialog.exec();
}

void frmSub3::SUB_4()
{
    const QString file = mMessenger.openFileName(QStringLiteral("単価表の読込み"), QDir::homePath(),
                                                 QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (file.isEmpty()) return;
    PriceImportPlan plan;
    if (!Attempt(mMessenger, [&] { plan = PlanPriceImportFile(mStore, file); })) return;
    frmPriceImport preview(plan, file, this);
    if (preview.exec() != QDialog::Accepted) return;
    if (!Attempt(mMessenger, [&] { mMaster.applyPriceImport(plan); })) return;
    // The lists show the master as it now is, from the top.
    Form_Activate();
    mMessenger.information(QStringLiteral("単価表の読込み"),
                           QStringLiteral("追加 %1 件、変更 %2 件を単価マスタに書き込みました。")
                               .arg(plan.newMajors.size() + plan.newMiddles.size() + plan.newItems.size())
                               .arg(plan.renamedMajors.size() + plan.renamedMiddles.size() + plan.changedItems.size()));
}

void frmSub3::Cmd_Sho_History()
{
    // The history of the small class open in its frame.
    if (!mFrameSho->isVisible() || mFrame.scode == 0) {
        mMessenger.information(QStringLiteral("単価の履歴"), QStringLiteral("履歴を見る小分類を選んでください。"));
        return;
    }
    std::vector<PriceHistoryEntry> entries;
    if (!Attempt(mMessenger, [&] { entries = ReadPriceHistory(mStore, mFrame.dcode, mFrame.ccode, mFrame.scode); })) return;
    frmPriceHistory dialog(mInSho[0]->text(), entries, this);
    dialog.exec();
}

void frmSub3::SUB_6()
{
    // The scope offered follows the lists: the selected large class, its selected middle class,
    // or items of that middle class ticked in the dialog.
    BulkScopeChoice choice;
    choice.dcode = mCodes[Large];
    choice.ccode = mCodes[Middle];
    Attempt(mMessenger, [&] {
        for (const MajorClass &c : ReadMajorClasses(mStore))
            if (c.DCODE == choice.dcode) choice.majorName = c.名称;
        for (const MiddleClass &c : ReadMiddleClasses(mStore, choice.dcode))
            if (c.CCODE == choice.ccode) choice.middleName = c.名称;
        if (choice.ccode != 0) choice.middleItems = ReadMinorClasses(mStore, choice.dcode, choice.ccode);
    });
    if (choice.dcode == 0) {
        mMessenger.information(QStringLiteral("単価の一括変更"), QStringLiteral("大分類を選んでから、単価の一括変更を行なってください。"));
        return;
    }
    frmBulkPrice dialog(mMaster, choice, this);
    if (dialog.exec() != QDialog::Accepted) return;
    hideFrames();
    fillList(Small);
    keepRow(Small);
}
