// The undo steps every document shares: a change recorded after it was made, undo and redo going
// through the document's own operation, a step the store refuses staying the one to take, and
// the saved state followed by isModified.
#include "shell/document.h"
#include "store/database.h"
#include "support/scripted_messenger.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A document holding one number; `refuse` stands for a store that will not take the write.
class NumberDocument : public Document {
public:
    using Document::Document;
    int value = 0;
    bool refuse = false;
    int writes = 0;

    bool set(int v)
    {
        if (!write(v)) return false;
        const int before = value;
        value = v;
        push(mSteps, new SetStep(*this, before, v));
        return true;
    }
    void saved() { mSteps.setClean(); }

private:
    bool write(int)
    {
        if (refuse) return false;
        ++writes;
        return true;
    }
    class SetStep : public Step {
    public:
        SetStep(NumberDocument &d, int before, int after) : Step(d, QStringLiteral("数 %1").arg(after)), mDoc(d), mBefore(before), mAfter(after) {}

    protected:
        bool apply(bool forward) override
        {
            const int v = forward ? mAfter : mBefore;
            if (!mDoc.write(v)) return false;
            mDoc.value = v;
            return true;
        }

    private:
        NumberDocument &mDoc;
        int mBefore, mAfter;
    };
};
}

class DocumentTest : public QObject {
    Q_OBJECT
private slots:
    void stepsGoThroughTheDocumentAndARefusedOneStays()
    {
        QTemporaryDir dir;
        Store store(dir.path(), QStringLiteral("-doc"));
        ScriptedMessenger m;
        NumberDocument d(store, m);
        QSignalSpy told(&d, &Document::undoStateChanged);

        QVERIFY(!d.isModified());
        QVERIFY(d.set(1));
        QVERIFY(d.set(2));
        QCOMPARE(d.writes, 2);  // the push wrote nothing again
        QCOMPARE(d.undoText(), QStringLiteral("数 2"));
        QVERIFY(d.isModified());
        QVERIFY(!told.isEmpty());
        d.saved();
        QVERIFY(!d.isModified());

        // The store refuses: nothing moves, and the same step is the one to undo.
        d.refuse = true;
        d.undo();
        QCOMPARE(d.value, 2);
        QCOMPARE(d.undoStack().index(), 2);
        QCOMPARE(d.undoText(), QStringLiteral("数 2"));
        QVERIFY(!d.canRedo());
        QVERIFY(!d.isModified());

        d.refuse = false;
        d.undo();
        QCOMPARE(d.value, 1);
        QVERIFY(d.isModified());
        d.undo();
        QCOMPARE(d.value, 0);
        QVERIFY(!d.canUndo());

        // Redo refused, then taken.
        d.refuse = true;
        d.redo();
        QCOMPARE(d.value, 0);
        QCOMPARE(d.redoText(), QStringLiteral("数 1"));
        d.refuse = false;
        d.redo();
        d.redo();
        QCOMPARE(d.value, 2);
        QVERIFY(!d.isModified());  // back at the saved state
        QCOMPARE(d.writes, 6);  // the refused ones wrote nothing
    }
};

QTEST_GUILESS_MAIN(DocumentTest)
#include "test_document.moc"
