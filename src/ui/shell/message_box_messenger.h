#pragma once

#include "shell/messages.h"

class QWidget;

// The real message boxes and file choosers of the running program.
class MessageBoxMessenger : public Messenger {
public:
    explicit MessageBoxMessenger(QWidget *parent = nullptr) : mParent(parent) {}
    void setParent(QWidget *parent) { mParent = parent; }

    void errorBox(const QString &text) override;
    int questionBox(const QString &text) override;
    using Messenger::information;
    void information(const QString &title, const QString &text, const QString &details) override;
    QString saveFileName(const QString &caption, const QString &suggested, const QString &filter) override;
    QString openFileName(const QString &caption, const QString &folder, const QString &filter) override;
    QString folderName(const QString &caption, const QString &suggested) override;
    int choiceBox(const QString &text, const QStringList &buttons) override;
    std::optional<QString> textBox(const QString &title, const QString &label) override;

private:
    QWidget *mParent;
};
