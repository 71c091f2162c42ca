#pragma once

#include "print/cost_statement_page.h"
#include "shell/output_recorder.h"

#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <array>
#include <memory>

class EstimateSession;
class Messenger;
class PageSink;
class PreviewPicture;
class QAction;
class QMdiSubWindow;
class QPushButton;
class Store;
struct EstimateState;
struct ProgramSettings;

// The print preview: one page at a time, the estimate page or the breakdown page of a work-kind
// line, scrolled between its upper and lower half, and the commands that print or export it.
class frmVyu : public QMainWindow {
    Q_OBJECT
public:
    explicit frmVyu(EstimateSession &session, QWidget *parent = nullptr);
    ~frmVyu() override;

    // Whenever the window becomes active: the line entries follow the sheet again and the
    // estimate page is drawn.
    void Form_Activate();
    // Draws the page in view again when what it shows was changed elsewhere (the outline, a line,
    // the company particulars, the cover texts, an undo); a hidden preview draws afresh when
    // shown anyway.
    void Redraw();
    // The page on display: 0 the estimate page, n the breakdown page of line n, then the
    // statement's pages.
    qint16 pageShown() const { return mPageShown; }

    // Menu and button commands, one per control.
    void Vyu_1();              // 見積書
    void Utiwake(int n);       // breakdown page of line n
    void Command1();           // ▲上部を表示
    void Command2();           // 下部を表示▼
    void P_21();               // 全　　頁
    void P_22();               // 表示中頁
    void P_3();                // PDF出力
    void P_5();                // Excel出力
    void P_6();                // メールで送る
    void P_4();                // プリンタ設定
    void Byu_2();              // 閉じる

    QPrinter &printer() { return mPrinter; }
    PreviewPicture *picture() const { return mPicture; }

signals:
    // 閉じる hid the window, or it was closed; the estimate sheet comes back.
    void closed();

protected:
    // The printer the print commands send their documents to.
    virtual std::unique_ptr<PageSink> makePageSink();
    // The platform's printer set-up; true when the user confirmed it.
    virtual bool execPrinterSetup(QPrinter &printer);
    // Why the printers cannot be listed now (the printing service is not running); empty when they can.
    virtual QString printServiceProblem() const;
    // Shows a folder in the file manager (where a PDF for the mail was saved).
    virtual void openFolder(const QString &folder);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool PrinterIsA4Portrait();
    // What an output hands its bytes to: the archive of issued documents; `recorded` receives
    // the number of the record made.
    OutputRecorder recorder(const QString &how, const QString &to, const QString &suffix, qint64 *recorded = nullptr);
    void buildMenus();
    void rebuildLineEntries();
    void showPage(qint16 page);
    void subWindowActivated(QMdiSubWindow *window);
    int lowerPictureTop() const;

    EstimateSession &mSession;
    Store &mStore;
    const EstimateState &mState;
    const ProgramSettings &mSettings;
    Messenger &mMessenger;
    QPrinter mPrinter{QPrinter::HighResolution};
    QWidget *mPage = nullptr;
    PreviewPicture *mPicture = nullptr;
    QPushButton *mUp = nullptr;
    QPushButton *mDown = nullptr;
    QAction *mSeparator = nullptr;
    std::array<QAction *, 24> mLines{};  // Utiwake_1 to Utiwake_23
    std::array<QAction *, 31> mDetails{};  // Meisai_1 to Meisai_30: the statement's detail pages
    bool mActive = false;
    qint16 mPageShown = 0;  // the page on display, which 表示中頁 prints
    PrintScope mScope = PrintScope::Breakdowns;  // how far 全頁 and PDF出力 go
    QPointer<QMdiSubWindow> mSubWindow;
    QMetaObject::Connection mActivation;  // cut in the destructor: the frame outlives this window
};
