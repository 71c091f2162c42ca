#pragma once

#include <QObject>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

class Messenger;
class Store;

// What every editable thing of the program shares: the store it is written through, the messenger
// it asks and reports through, and its undo steps with the state it was last saved in. A document
// makes each change first and then records it as one step; undo and redo act through the
// document's own operations, so a step that cannot be taken (the store refused) is reported and
// the stack stays where it was. Windows read a document as const and call its operations.
class Document : public QObject {
    Q_OBJECT
public:
    class Step;

    Document(Store &store, Messenger &messenger, QObject *parent = nullptr);
    ~Document() override;

    Store &store() const { return mStore; }
    Messenger &messenger() const { return mMessenger; }

    // Undo and redo of the steps in use now (activeSteps()). The texts name the step; empty
    // when there is none.
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;
    void undo();
    void redo();
    // The document's own steps.
    const QUndoStack &undoStack() const { return mSteps; }
    // It differs from what was last saved (or was never saved).
    virtual bool isModified() const { return !mSteps.isClean(); }

signals:
    // canUndo, canRedo, the texts or isModified may have changed.
    void undoStateChanged();

protected:
    // The stack undo and redo act on; a document with steps of a part being edited (a breakdown
    // of the estimate) chooses between them.
    virtual QUndoStack &activeSteps() { return mSteps; }
    virtual const QUndoStack &activeSteps() const { return mSteps; }
    // A stack whose changes are the document's too (its own is watched from the start).
    void watch(QUndoStack &steps);
    // After any watched stack moved: what follows the steps is brought up to date, then
    // undoStateChanged.
    virtual void stepsChanged() { emit undoStateChanged(); }
    // Records a change already made as the top step of `steps`.
    void push(QUndoStack &steps, Step *step);
    // A step's undo or redo could not be done (reported): the stack goes back to where it was.
    void stepFailed() { mStepFailed = true; }

    Store &mStore;
    Messenger &mMessenger;
    QUndoStack mSteps;

private:
    void takeStep(bool forward);
    bool mStepFailed = false;
};

// One change of a document, made before it is pushed: the first redo (the push) does nothing,
// then undo and redo go back and forth between its two sides.
class Document::Step : public QUndoCommand {
public:
    Step(Document &document, const QString &text) : QUndoCommand(text), mDocument(document) {}
    void undo() final;
    void redo() final;
    // The next undo or redo does nothing: the change is already made, or was never left.
    void skipNext() { mSkip = true; }

protected:
    // Goes to the side after the change (forward) or before it; false when that failed (reported).
    virtual bool apply(bool forward) = 0;

private:
    Document &mDocument;
    bool mSkip = true;
};
