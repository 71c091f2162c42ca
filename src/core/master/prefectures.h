#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The prefectures by their JIS code (1 北海道 … 47 沖縄県); 0 is "none chosen".
inline constexpr int PrefectureCount = 47;
// The name with its 都, 道, 府 or 県 ("東京都"); "（指定なし）" for 0, an empty text for a code
// that is none.
QString PrefectureName(int code);
// The code of a name as tables write it, with or without its 都, 府 or 県 and blanks between the
// characters ("東京", "東 京 都", "京都府", "北海道"); 0 when it names none.
int PrefectureCode(const QString &name);
