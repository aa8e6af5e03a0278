#pragma once

#include <QString>
#include <QtCore/qnamespace.h>
#include <functional>

// The host application's interface language, for the few messages the
// package shows outside its Arabic views (recitation failures). Without a
// provider the package speaks Arabic.
namespace HostLanguage {
void setProvider(std::function<bool()> isArabic);
bool isArabic();
// The Arabic or the English text, by the interface language.
inline QString pick(const QString &arabic, const QString &english) {
    return isArabic() ? arabic : english;
}
// The interface's direction, for the package's sheets (their Arabic texts
// keep their own).
inline Qt::LayoutDirection direction() {
    return isArabic() ? Qt::RightToLeft : Qt::LeftToRight;
}
} // namespace HostLanguage
