#pragma once

#include <QDialog>
#include <QFont>
#include <array>
#include <functional>
#include <optional>

class EstimateSession;
class InvoiceSettingsBox;
class Messenger;
class QFontDialog;
class QGridLayout;
class QLineEdit;
class Store;
struct ProgramSettings;

// The company settings dialog: the eight company texts printed on the estimate page with their
// fonts, the consumption tax percent and the thick line width, and the invoices' settings below.
// Edits PrintSettings and stores them with the invoices' settings on Ok (both or neither); font
// choices take effect in memory at once.
class frmShogen : public QDialog {
    Q_OBJECT
public:
    // Asks for a font starting from the given one; nothing when the user cancels.
    using FontChooser = std::function<std::optional<QFont>(const QFont &initial, QWidget *parent)>;
    // Runs the prepared font dialog and gives QDialog::Accepted or Rejected; exec() for a person.
    using FontDialogRunner = std::function<int(QFontDialog &dialog)>;

    explicit frmShogen(EstimateSession &session, QWidget *parent = nullptr);

    void setFontChooser(FontChooser chooser) { mChooseFont = std::move(chooser); }
    // The real font dialog, answered by `run` instead of a person.
    void setFontDialogRunner(FontDialogRunner run);

    // The font dialog opened on `initial` as it prints: the face the name stands for, selected in
    // the list, its size, and bold and italic (offered as boxes, since most Japanese faces have
    // no bold or italic style of their own). Gives the choice with a family name that prints.
    static std::optional<QFont> AskFont(const QFont &initial, QWidget *parent, const FontDialogRunner &run);

    bool inp_check();
    InvoiceSettingsBox *invoiceSettings() const { return mInvoice; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The constructor's step.
    QGridLayout *buildTexts();
    void chooseFont(int row);
    QFont rowFont(int row) const;
    void fitBox(int row);
    // The boxes filled from PrintSettings (again after they were read again).
    void showSettings();
    void Com_Ok();

    EstimateSession &mSession;
    Store &mStore;
    const ProgramSettings &mSettings;
    Messenger &mMessenger;
    FontChooser mChooseFont;
    std::array<QLineEdit *, 10> mText1{};
    InvoiceSettingsBox *mInvoice = nullptr;
};
