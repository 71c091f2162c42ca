#include "message_box_messenger.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

void MessageBoxMessenger::errorBox(const QString &text)
{
    // Qt has no Cancel / Try Again / Continue set; the three captions are given to our own buttons.
    QMessageBox box(QMessageBox::NoIcon, ErrorTitle, text, QMessageBox::NoButton, mParent);
    // All three in one role so they stand in this order on every platform style.
    QPushButton *cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::ActionRole);
    box.addButton(QStringLiteral("再試行"), QMessageBox::ActionRole);
    box.addButton(QStringLiteral("続行"), QMessageBox::ActionRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
}

int MessageBoxMessenger::questionBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QuestionTitle, text, QMessageBox::NoButton, mParent);
    QPushButton *yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? Yes : No;
}

void MessageBoxMessenger::information(const QString &title, const QString &text, const QString &details)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, mParent);
    // Qt's own button for it reads 「詳細を表示...」 with the Japanese translation installed.
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
}

QString MessageBoxMessenger::saveFileName(const QString &caption, const QString &suggested, const QString &filter)
{
    return QFileDialog::getSaveFileName(mParent, caption, suggested, filter);
}

QString MessageBoxMessenger::openFileName(const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(mParent, caption, folder, filter);
}

QString MessageBoxMessenger::folderName(const QString &caption, const QString &suggested)
{
    return QFileDialog::getExistingDirectory(mParent, caption, suggested);
}

int MessageBoxMessenger::choiceBox(const QString &text, const QStringList &buttons)
{
    QMessageBox box(QMessageBox::NoIcon, QuestionTitle, text, QMessageBox::NoButton, mParent);
    QList<QPushButton *> made;
    for (const QString &caption : buttons) made << box.addButton(caption, QMessageBox::ActionRole);
    if (!made.isEmpty()) box.setDefaultButton(made.last());
    box.exec();
    return int(made.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
}

std::optional<QString> MessageBoxMessenger::textBox(const QString &title, const QString &label)
{
    QInputDialog dialog(mParent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("ｷｬﾝｾﾙ"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}
