#pragma once

#include <QString>

class Messenger;
class Store;
struct EstimateState;
struct ProgramSettings;

// メールで送る: the estimate's PDF is made, archived (how: メール, to: the address), kept in a
// folder of sent documents and handed to the user's own mail program with the file attached
// (xdg-email, which asks the desktop for the mail program the user chose). Nothing is sent by
// the program itself.

// "御見積書 No.123 給排水設備工事" (without "No." when the estimate has no number).
QString EstimateMailSubject(const EstimateState &state);
// Where the files handed to the mail program are kept: the user's documents folder, 送信した書類.
QString SentDocumentsFolder();

struct MailOutcome {
    bool archived = false;   // the PDF was made and archived; nothing else happened otherwise
    bool handedOver = false; // the mail program took it
    QString file;            // the PDF as saved for the mail
    QString why;             // why the mail program did not take it, in the user's words
};
// Makes, archives and saves the PDF, then runs `xdg-email --subject … --attach FILE ADDRESS`
// (values passed as arguments, never through a shell). A failure to make or archive the PDF is
// reported through the messenger; the rest is the caller's to tell (the outcome says what).
MailOutcome MailEstimate(Store &store, const EstimateState &state, const ProgramSettings &settings, Messenger &messenger, const QString &address);

// Runs the mail program; empty when it answered, otherwise why not.
QString HandToMailProgram(const QString &address, const QString &subject, const QString &file);
