#include "price_lookup.h"

#include "store/database.h"
#include "store/sqlite_statement.h"
#include "store/transaction.h"

std::map<ItemCode, MinorClass> FindMinorClasses(Store &store, const std::vector<ItemCode> &codes)
{
    const QString operation = QStringLiteral("単価マスタの読込");
    std::map<ItemCode, MinorClass> found;
    if (codes.empty()) return found;
    // One read transaction for all the codes: outside one, every lookup would take and drop the
    // file's lock and check its journal again. The statement runs on the engine directly, as
    // the import prices a few hundred codes in a row.
    Transaction read(store.PriceMasterDb(), operation);
    SqliteStatement item(store.PriceMasterDb(), operation,
                         QStringLiteral("SELECT 名称, 数量書式, 単価, 種別, 形状寸法 FROM 分類小 "
                                        " WHERE DCODE = ?   AND CCODE = ?   AND SCODE = ?"));
    for (const ItemCode &code : codes) {
        item.reset();
        item.bind(1, qint64(code.DCODE));
        item.bind(2, qint64(code.CCODE));
        item.bind(3, qint64(code.SCODE));
        if (!item.step()) continue;
        MinorClass &m = found.emplace_hint(found.end(), code, MinorClass{})->second;
        m.DCODE = code.DCODE;
        m.CCODE = code.CCODE;
        m.SCODE = code.SCODE;
        m.名称 = item.text(0);
        m.数量書式 = item.text(1);
        m.単価 = Currency::fromRaw(item.int64(2));
        m.種別 = item.text(3);
        m.形状寸法 = item.text(4);
    }
    return found;
}
