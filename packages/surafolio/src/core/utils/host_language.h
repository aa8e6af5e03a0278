#pragma once

#include <QString>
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
} // namespace HostLanguage
