#include "core/memorization/kids_stars.h"

#include "preference_store.h"

#include <algorithm>
#include <limits>

PreferenceStore &KidsStars::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

int KidsStars::total() const {
    const qint64 stored = prefs().getInt(QString::fromLatin1(kKey)).value_or(0);
    return int(std::clamp<qint64>(stored, 0, std::numeric_limits<int>::max()));
}

void KidsStars::setTotal(int stars) {
    prefs().setInt(QString::fromLatin1(kKey), std::max(0, stars));
}
