#pragma once

#include "shell/messages.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records every message the program shows and answers questions as the test scripted them.
class ScriptedMessenger : public Messenger {
public:
    QStringList errors;       // texts of error boxes
    QStringList questions;    // texts of question boxes
    QStringList informations; // "title|text" of plain boxes
    QStringList details;      // the 詳細 of the plain boxes that had one, in order
    QList<int> answers;       // answers to give, in order; when empty, defaultAnswer
    int defaultAnswer = No;
    QStringList fileNames;    // file names to give to save dialogs, in order
    QStringList openNames;    // file names to give to open dialogs, in order
    QStringList folderNames;  // folders to give to folder dialogs, in order
    QStringList fileCaptions; // captions of the file dialogs shown, in order
    QStringList fileSuggestions; // the names the save dialogs offered, in order
    QStringList choices;      // texts of the boxes with buttons of their own
    QList<int> choiceAnswers; // the buttons to press in them, in order; -1 (closed) when empty
    QStringList textPrompts;  // labels of the text boxes shown
    QList<std::optional<QString>> texts; // what to type into them, in order; cancelled when empty

    void errorBox(const QString &text) override { errors << text; }
    int questionBox(const QString &text) override
    {
        questions << text;
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    using Messenger::information;
    void information(const QString &title, const QString &text, const QString &detail) override
    {
        informations << title + u'|' + text;
        if (!detail.isEmpty()) details << detail;
    }
    QString saveFileName(const QString &caption, const QString &suggested, const QString &) override
    {
        fileCaptions << caption;
        fileSuggestions << suggested;
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    QString openFileName(const QString &caption, const QString &, const QString &) override
    {
        fileCaptions << caption;
        return openNames.isEmpty() ? QString() : openNames.takeFirst();
    }
    QString folderName(const QString &caption, const QString &) override
    {
        fileCaptions << caption;
        return folderNames.isEmpty() ? QString() : folderNames.takeFirst();
    }
    int choiceBox(const QString &text, const QStringList &) override
    {
        choices << text;
        return choiceAnswers.isEmpty() ? -1 : choiceAnswers.takeFirst();
    }
    std::optional<QString> textBox(const QString &, const QString &label) override
    {
        textPrompts << label;
        return texts.isEmpty() ? std::nullopt : texts.takeFirst();
    }
    void clear()
    {
        errors.clear();
        questions.clear();
        informations.clear();
        details.clear();
        choices.clear();
        textPrompts.clear();
    }
};
