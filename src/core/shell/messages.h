#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Texts of the error (ERRnn) and question (MSGnn) catalogue; an unknown code gives an empty text.
QString ErrorText(int code);

// Not of the catalogue: the error of an amount beyond the currency range, so checks that return
// an error number can name it too. Its text is the one wording of that fault.
inline constexpr int AmountRangeError = 99;
QString QuestionText(int code);

inline const QString ErrorTitle = QStringLiteral("操作エラー");
inline const QString QuestionTitle = QStringLiteral("操作確認");

// Every modal message and file chooser goes through this, so tests can script the answers.
class Messenger {
public:
    enum Answer { Yes = 6, No = 7 };
    virtual ~Messenger() = default;

    // Error box: title 操作エラー, no icon, buttons キャンセル / 再試行 / 続行; returns nothing.
    void ShowError(int code) { errorBox(ErrorText(code)); }
    // Question box: title 操作確認, no icon, はい / いいえ with いいえ the default; 6 or 7.
    int AskQuestion(int code) { return questionBox(QuestionText(code)); }

    virtual void errorBox(const QString &text) = 0;
    virtual int questionBox(const QString &text) = 0;
    // A plain box with an OK button only. `details`, when not empty, is shown only on request
    // (詳細): what an engine or library said in its own words, for whoever is asked to help.
    virtual void information(const QString &title, const QString &text, const QString &details) = 0;
    void information(const QString &title, const QString &text) { information(title, text, QString()); }
    // A failure of the store, the printer or a file, named by the operation that failed.
    void failure(const QString &operation, const QString &detail, const QString &technical = QString())
    {
        information(QStringLiteral("Corvassa"), operation + QStringLiteral("に失敗しました。\n") + detail, technical);
    }
    // A file to write; empty when cancelled.
    virtual QString saveFileName(const QString &caption, const QString &suggested, const QString &filter) = 0;
    // A question answered with buttons of its own ("続行", "修正"): the index of the button
    // chosen, -1 when the box was closed. A messenger with no one to ask closes it.
    virtual int choiceBox(const QString &text, const QStringList &buttons)
    {
        (void)text, (void)buttons;
        return -1;
    }
    // A line of text asked for (the reason of a cancellation); nothing when cancelled.
    virtual std::optional<QString> textBox(const QString &title, const QString &label)
    {
        (void)title, (void)label;
        return std::nullopt;
    }
    // A folder to write into, starting at `suggested`; empty when cancelled. A messenger with no
    // one to ask cancels.
    virtual QString folderName(const QString &caption, const QString &suggested)
    {
        (void)caption, (void)suggested;
        return {};
    }
    // An existing file to read; empty when cancelled. A messenger with no one to ask cancels.
    virtual QString openFileName(const QString &caption, const QString &folder, const QString &filter)
    {
        (void)caption, (void)folder, (void)filter;
        return {};
    }
};
