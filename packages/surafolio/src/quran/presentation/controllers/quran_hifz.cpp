// The memorisation mask of QuranCtrl. It lives in memory only.
#include "quran/presentation/controllers/quran_ctrl.h"

#include <algorithm>
#include <cmath>

namespace {
double clampOpacity(double x, double fallback) {
    return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : fallback;
}
} // namespace

void QuranCtrl::hifzRefresh() {
    update({QStringLiteral("_pageViewBuild")});
    update();
}

void QuranCtrl::hifzStart(std::optional<int> surahNumber, double opacity) {
    hifzActive = true;
    hifzSurah = surahNumber;
    hifzMaskColor = QColor::fromRgba(0xFFF8F4E9);
    hifzMaskOpacity = clampOpacity(opacity, 1.0);
    hifzRevealedAyahs.clear();
    hifzStruggledAyahs.clear();
    hifzRevealedWordCounts.clear();
    hifzHiddenWords.clear();
    hifzRefresh();
}

void QuranCtrl::hifzStop() {
    hifzActive = false;
    hifzRevealedAyahs.clear();
    hifzStruggledAyahs.clear();
    hifzRevealedWordCounts.clear();
    hifzHiddenWords.clear();
    hifzRefresh();
}

void QuranCtrl::hifzResetAll() {
    hifzRevealedAyahs.clear();
    hifzStruggledAyahs.clear();
    hifzRevealedWordCounts.clear();
    hifzRefresh();
}

void QuranCtrl::hifzReveal(int uq) {
    bool changed = !hifzRevealedAyahs.contains(uq);
    hifzRevealedAyahs.insert(uq);
    changed |= hifzStruggledAyahs.remove(uq);
    hifzRevealedWordCounts.remove(uq);
    if (changed)
        hifzRefresh();
}

void QuranCtrl::hifzRevealAll(const QList<int> &uqs) {
    bool changed = false;
    for (int uq : uqs) {
        changed |= !hifzRevealedAyahs.contains(uq);
        hifzRevealedAyahs.insert(uq);
        changed |= hifzStruggledAyahs.remove(uq);
    }
    if (changed)
        hifzRefresh();
}

void QuranCtrl::hifzRevealWords(int uq, int n) {
    if (n <= 0 || hifzRevealedAyahs.contains(uq))
        return;
    if (hifzRevealedWordCounts.value(uq, 0) >= n)
        return;
    hifzRevealedWordCounts.insert(uq, n);
    hifzStruggledAyahs.remove(uq);
    hifzRefresh();
}

void QuranCtrl::hifzStruggle(int uq) {
    const bool wasStruggled = hifzStruggledAyahs.contains(uq);
    hifzStruggledAyahs.insert(uq);
    hifzRevealedAyahs.remove(uq);
    if (!wasStruggled)
        hifzRefresh();
}

void QuranCtrl::hifzReHide(int uq) {
    bool removed = hifzRevealedAyahs.remove(uq);
    removed |= hifzStruggledAyahs.remove(uq);
    removed |= hifzRevealedWordCounts.remove(uq) > 0;
    if (removed)
        hifzRefresh();
}

void QuranCtrl::hifzSetHiddenWords(const QHash<int, QSet<int>> &map) {
    hifzHiddenWords = map; // implicitly shared containers: a detached copy on first write
    hifzRefresh();
}

void QuranCtrl::hifzRevealHiddenWord(int uq, int word) {
    auto it = hifzHiddenWords.find(uq);
    if (it != hifzHiddenWords.end() && it->remove(word))
        hifzRefresh();
}

void QuranCtrl::hifzSetMaskOpacity(double x) {
    hifzMaskOpacity = clampOpacity(x, hifzMaskOpacity);
    hifzRefresh();
}

bool QuranCtrl::hifzIsWordHidden(int surahNumber, int uq, int w) const {
    if (!hifzActive || (hifzSurah && *hifzSurah != surahNumber))
        return false;
    // Struggled ayahs are painted with their own marking, not the plain mask.
    if (hifzStruggledAyahs.contains(uq))
        return false;
    if (hifzHiddenWords.isEmpty())
        return !hifzRevealedAyahs.contains(uq) && w > hifzRevealedWordCounts.value(uq, 0);
    return !hifzRevealedAyahs.contains(uq) && hifzHiddenWords.value(uq).contains(w);
}
