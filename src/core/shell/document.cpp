#include "document.h"

Document::Document(Store &store, Messenger &messenger, QObject *parent)
    : QObject(parent), mStore(store), mMessenger(messenger)
{
    watch(mSteps);
}

// The steps go before whatever they refer to, and tell nobody any more.
Document::~Document()
{
    disconnect(&mSteps, nullptr, this, nullptr);
    mSteps.clear();
}

void Document::watch(QUndoStack &steps)
{
    connect(&steps, &QUndoStack::indexChanged, this, [this] { stepsChanged(); });
    connect(&steps, &QUndoStack::cleanChanged, this, [this] { stepsChanged(); });
}

bool Document::canUndo() const { return activeSteps().canUndo(); }
bool Document::canRedo() const { return activeSteps().canRedo(); }
QString Document::undoText() const { return activeSteps().undoText(); }
QString Document::redoText() const { return activeSteps().redoText(); }
void Document::undo() { takeStep(false); }
void Document::redo() { takeStep(true); }

void Document::takeStep(bool forward)
{
    QUndoStack &steps = activeSteps();
    if (forward ? !steps.canRedo() : !steps.canUndo()) return;
    mStepFailed = false;
    forward ? steps.redo() : steps.undo();
    if (!mStepFailed) return;
    // Nothing was done: the stack goes back, and the step stays the one to take. (The stack hands
    // its commands out as const; they are this document's own steps.)
    const int at = forward ? steps.index() - 1 : steps.index();
    static_cast<Step *>(const_cast<QUndoCommand *>(steps.command(at)))->skipNext();
    forward ? steps.undo() : steps.redo();
}

void Document::push(QUndoStack &steps, Step *step)
{
    step->skipNext();
    steps.push(step);
}

void Document::Step::undo()
{
    if (mSkip) {
        mSkip = false;
        return;
    }
    if (!apply(false)) mDocument.stepFailed();
}

void Document::Step::redo()
{
    if (mSkip) {
        mSkip = false;
        return;
    }
    if (!apply(true)) mDocument.stepFailed();
}
