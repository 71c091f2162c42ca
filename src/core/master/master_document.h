#pragma once

#include "shell/document.h"
#include "shell/rows.h"

#include <optional>

// The unit-price master as a document: the classification editor's 登録 and 削除 of an item go
// through it, each one undo step. Undo and redo write through the same row versions as the
// editor, so a change another PC made in between refuses the step (the user is told) rather
// than being overwritten.
class MasterDocument : public Document {
    Q_OBJECT
public:
    MasterDocument(Store &store, Messenger &messenger, QObject *parent = nullptr);
    ~MasterDocument() override;

    // 登録 of a small class (a new one when its SCODE is 0); gives its code. Throws as the store
    // does (a change elsewhere, a refusal); nothing is recorded then.
    qint16 registerMinor(const MinorClass &entry);
    // 削除 of a small class; throws as the store does.
    void deleteMinor(qint16 dcode, qint16 ccode, qint16 scode);

signals:
    // An undo or redo changed the small class (dcode, ccode, scode): the lists show it again.
    void minorClassChanged(qint16 dcode, qint16 ccode, qint16 scode);

private:
    class MinorStep;
};
