/*
 * Maps prefecture codes to names and back through one table indexed by code, where index 0 holds
 * the none-chosen entry. PrefectureCode removes blanks from the input and compares it with each
 * name and its short form, so every name it matches goes through PrefectureName.
 */
#include "prefectures.h"

#include <array>

namespace {
const std::array<const char16_t *, PrefectureCount + 1> Names = {
    u"（指定なし）", u"北海道", u"青森県", u"岩手県", u"宮城県", u"秋田県", u"山形県", u"福島県", u"茨城県", u"栃木県", u"群馬県",
    u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県", u"石川県", u"福井県", u"山梨県", u"長野県", u"岐阜県",
    u"静岡県", u"愛知県", u"三重県", u"滋賀県", u"京都府", u"大阪府", u"兵庫県", u"奈良県", u"和歌山県", u"鳥取県", u"島根県",
    u"岡山県", u"広島県", u"山口県", u"徳島県", u"香川県", u"愛媛県", u"高知県", u"福岡県", u"佐賀県", u"長崎県", u"熊本県",
    u"大分県", u"宮崎県", u"鹿児島県", u"沖縄県"};

// The name without its last character of 都, 府 or 県 (北海道 keeps its 道: "北海" is no name).
QString shortName(const QString &name)
{
    // Only 都, 府 and 県 are chopped, so 北海道 matches only in full, while 京都府 (size 3) also matches as
    // 京都.
    if (name.size() > 2 && (name.endsWith(u'都') || name.endsWith(u'府') || name.endsWith(u'県'))) return name.chopped(1);
    return name;
}
}

QString PrefectureName(int code)
{
    if (code < 0 || code > PrefectureCount) return {};
    return QString::fromUtf16(Names[size_t(code)]);
}

int PrefectureCode(const QString &name)
{
    QString plain;
    for (const QChar c : name)
        if (!c.isSpace() && c != u'\u3000') plain += c;
    // A name made only of blanks counts as none chosen, code 0.
    if (plain.isEmpty()) return 0;
    for (int code = 1; code <= PrefectureCount; ++code) {
        const QString full = PrefectureName(code);
        if (plain == full || plain == shortName(full)) return code;
    }
    return 0;
}
