#pragma once

#include <QString>
#include <QStringList>

struct DataPaths;

// Earlier versions made the data folder and its "backup" folder with the umask's mode (0755) and
// the database files and automatic backups 0644, so any other user of the PC could read the
// business's estimates. At the upgrade of such an installation, what belongs to the user is made
// theirs alone, as everything new is; what is shared on purpose is left alone and named.

// What was done, for the upgrade's message.
struct Narrowing {
    QStringList narrowed;   // what is now the user's alone, in the user's words
    QStringList leftAlone;  // what is shared and stays so, each with why
    // The paragraphs for the message; empty when nothing was wider than the user's alone.
    QString text() const;
};

// Narrows to the user alone (folders 0700, files 0600) the data folder, its "backup" folder, the
// automatic backups and the copies kept before a restore in it, and both database files (through
// their links), where they belong to the user and are readable by others. A folder shared on
// purpose keeps its mode and so do the files in it: one that belongs to another user, one a group
// or others may write (or that hands its group to what is made in it), and on a server setting
// the data folder, which this PC's work table shares with the office's import files. A file a
// group or others may write is shared too. Never fails: what cannot be changed is named.
Narrowing MakeInstallationPrivate(const DataPaths &paths, bool onServer);
