#include "core/devotions/tasbeeh.h"

#include "preference_store.h"

#include <algorithm>
#include <limits>

namespace {
int readInt(const PreferenceStore &prefs, const char *key, int fallback) {
    const auto v = prefs.getInt(QString::fromLatin1(key));
    if (!v)
        return fallback;
    return int(std::clamp<qint64>(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

const QStringList &TasbeehCounter::phrases() {
    static const QStringList list{
        QStringLiteral("سُبْحَانَ اللَّه"),
        QStringLiteral("الْحَمْدُ لِلَّه"),
        QStringLiteral("اللَّهُ أَكْبَر"),
        QStringLiteral("لَا إِلَهَ إِلَّا اللَّه"),
        QStringLiteral("أَسْتَغْفِرُ اللَّه"),
        QStringLiteral("لَا حَوْلَ وَلَا قُوَّةَ إِلَّا بِاللَّه"),
        QStringLiteral("سُبْحَانَ اللَّهِ وَبِحَمْدِه"),
    };
    return list;
}

const QList<int> &TasbeehCounter::targets() {
    static const QList<int> list{33, 99, 100, 1000};
    return list;
}

void TasbeehCounter::load() {
    reread();
}

void TasbeehCounter::reread() {
    m_count = std::max(0, readInt(m_prefs, kCount, 0));
    m_cycles = std::max(0, readInt(m_prefs, kCycles, 0));
    const int phrase = readInt(m_prefs, kDhikr, 0);
    m_phrase = phrase >= 0 && phrase < phrases().size() ? phrase : 0;
    const int target = readInt(m_prefs, kTarget, 33);
    m_target = target >= 1 ? target : 33;
}

double TasbeehCounter::progress() const {
    const double p = std::clamp(double(m_count) / double(m_target), 0.0, 1.0);
    return p == 0.0 ? 0.001 : p;
}

Haptic TasbeehCounter::increment() {
    reread();
    // A stored count can be near the top of the range; never overflow.
    if (m_count < std::numeric_limits<int>::max())
        ++m_count;
    Haptic h = Haptic::Light;
    if (m_count >= m_target) {
        m_count = 0;
        if (m_cycles < std::numeric_limits<int>::max())
            ++m_cycles;
        h = Haptic::Heavy;
    }
    persist();
    return h;
}

void TasbeehCounter::choosePhrase(int index) {
    reread();
    if (index >= 0 && index < phrases().size())
        m_phrase = index;
    persist();
}

void TasbeehCounter::chooseTarget(int target) {
    reread();
    if (target >= 1)
        m_target = target;
    if (m_count >= m_target)
        m_count = 0;
    persist();
}

void TasbeehCounter::resetCount() {
    reread();
    m_count = 0;
    persist();
}

void TasbeehCounter::resetAll() {
    reread();
    m_count = 0;
    m_cycles = 0;
    persist();
}

void TasbeehCounter::persist() {
    m_prefs.setInt(QString::fromLatin1(kCount), m_count);
    m_prefs.setInt(QString::fromLatin1(kCycles), m_cycles);
    m_prefs.setInt(QString::fromLatin1(kDhikr), m_phrase);
    m_prefs.setInt(QString::fromLatin1(kTarget), m_target);
}
