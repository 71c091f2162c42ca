#pragma once

#include <QDialog>
#include <QFont>
#include <array>
#include <functional>
#include <optional>

class Messenger;
class QLineEdit;
class Store;
struct AppState;

// The company settings dialog: the eight company texts printed on the estimate page with their
// fonts, the consumption tax percent and the thick line width. Edits PrintSettings and stores
// them on Ok; font choices take effect in memory at once.
class frmShogen : public QDialog {
    Q_OBJECT
public:
    // Asks for a font starting from the given one; nothing when the user cancels.
    using FontChooser = std::function<std::optional<QFont>(const QFont &initial, QWidget *parent)>;

    frmShogen(Store &store, AppState &state, Messenger &messenger, QWidget *parent = nullptr);

    void setFontChooser(FontChooser chooser) { mChooseFont = std::move(chooser); }

    bool inp_check();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseFont(int row);
    QFont rowFont(int row) const;
    void fitBox(int row);
    void Com_Ok();

    Store &mStore;
    AppState &mState;
    Messenger &mMessenger;
    FontChooser mChooseFont;
    std::array<QLineEdit *, 10> mText1{};
};
