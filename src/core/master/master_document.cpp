#include "master_document.h"

#include "classification_store.h"
#include "shell/messages.h"
#include "shell/operation_error.h"
#include "store/store_error.h"

namespace {
QString stepName(const std::optional<MinorClass> &before, const std::optional<MinorClass> &after)
{
    const MinorClass &named = after ? *after : *before;
    const QString item = QStringLiteral("小分類「%1」").arg(named.名称.trimmed());
    if (!before) return item + QStringLiteral("の登録");
    if (!after) return item + QStringLiteral("の削除");
    MinorClass priceOnly = *before;
    priceOnly.単価 = after->単価;
    priceOnly.版 = after->版;
    return item + (priceOnly == *after ? QStringLiteral("の単価") : QStringLiteral("の変更"));
}
}

// One small class as it was stored before and after a change (nothing: not there).
class MasterDocument::MinorStep : public Document::Step {
public:
    MinorStep(MasterDocument &d, std::optional<MinorClass> before, std::optional<MinorClass> after)
        : Step(d, stepName(before, after)), mDoc(d), mBefore(std::move(before)), mAfter(std::move(after)) {}

protected:
    bool apply(bool forward) override
    {
        const std::optional<MinorClass> &from = forward ? mBefore : mAfter;
        std::optional<MinorClass> &to = forward ? mAfter : mBefore;
        const MinorClass &key = to ? *to : *from;
        std::optional<QString> elsewhere;
        const bool done = Attempt(mDoc.mMessenger, [&] {
            try {
                if (from && to) {
                    MinorClass writing = *to;
                    writing.版 = from->版;
                    Sho_Toroku(mDoc.mStore, writing);
                } else if (from) {
                    Sho_DelUnchanged(mDoc.mStore, *from);
                } else {
                    Sho_Restore(mDoc.mStore, *to);
                }
                // What is stored now (its new 版) is what the step goes back from.
                if (to) to = ReadMinorClass(mDoc.mStore, key.DCODE, key.CCODE, key.SCODE);
            } catch (const RowChangedElsewhere &e) {
                elsewhere = e.detail();
            }
        });
        if (elsewhere)
            mDoc.mMessenger.errorBox(*elsewhere + QStringLiteral("\nほかのパソコンでの変更を残すため、%1は元に戻せません。").arg(text()));
        if (!done || elsewhere) return false;
        emit mDoc.minorClassChanged(key.DCODE, key.CCODE, key.SCODE);
        return true;
    }

private:
    MasterDocument &mDoc;
    std::optional<MinorClass> mBefore, mAfter;
};

MasterDocument::MasterDocument(Store &store, Messenger &messenger, QObject *parent) : Document(store, messenger, parent) {}

MasterDocument::~MasterDocument() { mSteps.clear(); }

qint16 MasterDocument::registerMinor(const MinorClass &entry)
{
    const std::optional<MinorClass> before = entry.SCODE ? ReadMinorClass(mStore, entry.DCODE, entry.CCODE, entry.SCODE) : std::nullopt;
    const qint16 code = Sho_Toroku(mStore, entry);
    std::optional<MinorClass> after = ReadMinorClass(mStore, entry.DCODE, entry.CCODE, code);
    if (after) push(mSteps, new MinorStep(*this, before, std::move(after)));
    return code;
}

void MasterDocument::deleteMinor(qint16 dcode, qint16 ccode, qint16 scode)
{
    std::optional<MinorClass> before = ReadMinorClass(mStore, dcode, ccode, scode);
    Sho_Del(mStore, dcode, ccode, scode);
    if (before) push(mSteps, new MinorStep(*this, std::move(before), std::nullopt));
}
