// Relocation of voice follow: repeats, jumps within the page, stalls.
#include "core/voice/voice_follow_controller.h"

#include <cmath>

double VoiceFollowController::_pinPower(const QString &word) const {
    const int f = std::max(1, m_wordFreq.value(word, 1));
    const double N = m_ayahCount < 1 ? 2.0 : m_ayahCount + 1.0;
    double ln = std::log(N / f);
    if (m_ayahCount <= 2)
        ln = std::max(ln, 1.3);
    return ln * ArabicNormalizer::wordWeight(word);
}

double VoiceFollowController::_windowMaxPin(int end, int count) const {
    const int n = wordCount();
    const int from = std::clamp(end - count, 0, n);
    const int to = std::clamp(end, 0, n);
    double best = 0.0;
    for (int i = from; i < to; ++i)
        best = std::max(best, _pinPower(m_flatWords.at(i)));
    return best;
}

bool VoiceFollowController::_tryBackwardRepeat(const QStringList &heard) {
    if (m_opt.hifzPerAyah || heard.size() < 3 || m_matched < 4)
        return false;
    const int n = wordCount();
    const QList<int> ids = idsOf(heard);
    int bestStart = -1, bestRun = 0;
    double bestPin = -1.0;
    for (int s = std::max(0, m_matched - 25); s <= m_matched - 3; ++s) {
        int run = 0;
        double pin = 0.0;
        while (run < heard.size() && s + run < n && hitsAt(ids.at(run), s + run)) {
            pin = std::max(pin, _pinPower(m_flatWords.at(s + run)));
            ++run;
        }
        if (run > bestRun || (run == bestRun && pin > bestPin)) {
            bestStart = s;
            bestRun = run;
            bestPin = pin;
        }
    }
    const int needCover = int(std::ceil(0.6 * heard.size()));
    if (bestStart < 0 || bestRun < 3 || bestPin < 1.2 || bestRun < needCover || bestStart < m_anchorFloor)
        return false;
    m_matched = m_anchor = bestStart + bestRun;
    m_stallCount = 0;
    m_pendingTarget = -1;
    m_pendingHits = 0;
    m_lastJumpMs = now();
    m_anchorFloor = floorFor(bestStart);
    _log(QStringLiteral("REPEAT-BACK → matched=%1/%2 (run=%3 pin=%4)")
             .arg(m_matched)
             .arg(n)
             .arg(bestRun)
             .arg(bestPin, 0, 'f', 2));
    _emitHighlight();
    return true;
}

bool VoiceFollowController::_pageLocate(const QStringList &heard) {
    const int n = wordCount();
    if (heard.size() < 2 || n == 0)
        return false;
    const QList<int> ids = idsOf(heard);
    const int current = m_matched < n ? m_flatAyah.at(m_matched) : m_ayahCount - 1;
    int bestAyah = -1, bestTarget = 0;
    double bestScore = 0.0, bestMaxPin = 0.0, second = 0.0;
    bool haveBest = false;
    for (int a = m_opt.hifzPerAyah ? current : 0; a < m_ayahCount; ++a) {
        const int from = m_ayahStart.at(a);
        const int to = from + int(m_ayahs.at(a).words.size());
        int next = from; // search starts just after the last hit
        int lastHit = -1;
        double score = 0.0, maxPin = 0.0;
        for (int h : ids) {
            for (int i = next; i < to; ++i) {
                if (hitsAt(h, i)) {
                    const double pin = _pinPower(m_flatWords.at(i));
                    score += pin;
                    maxPin = std::max(maxPin, pin);
                    lastHit = i;
                    next = i + 1;
                    break;
                }
            }
        }
        const int target = lastHit >= 0 ? lastHit + 1 : from;
        if (!haveBest || score > bestScore) {
            if (haveBest)
                second = std::max(second, bestScore);
            haveBest = true;
            bestAyah = a;
            bestScore = score;
            bestMaxPin = maxPin;
            bestTarget = target;
        } else {
            second = std::max(second, score);
        }
    }
    if (!haveBest || bestMaxPin < 1.2 || bestScore < second + 0.8 || bestTarget == m_matched ||
        bestTarget < m_anchorFloor)
        return false;
    _relocateTo(bestTarget);
    _log(QStringLiteral("PAGE-LOCATE(pin) → ayah %1, matched=%2/%3 score=%4 2nd=%5 maxPin=%6")
             .arg(bestAyah + 1)
             .arg(bestTarget)
             .arg(n)
             .arg(bestScore, 0, 'f', 2)
             .arg(second, 0, 'f', 2)
             .arg(bestMaxPin, 0, 'f', 2));
    return true;
}

bool VoiceFollowController::_tryPhraseLocator(const RecognitionHypothesis &hypothesis) {
    if (hypothesis.alternatives.isEmpty())
        return false;
    const auto target = _phraseRelocateTarget(_framedWords(hypothesis.alternatives.first().text));
    if (!target || *target == m_matched || (m_opt.hifzPerAyah && *target < m_matched) ||
        *target < m_anchorFloor)
        return false;
    _applyPhraseRelocate(*target);
    return true;
}

std::optional<int> VoiceFollowController::_phraseRelocateTarget(const QStringList &heard) {
    const int n = wordCount();
    if (heard.size() < 2 || n < 2)
        return std::nullopt;
    const int size = heard.size() == 2 ? 2 : 3;
    const QList<int> window = idsOf(heard.mid(heard.size() - size));
    const double t = m_opt.strictMatch ? 0.8 : 0.6;
    int bestCount = 0;
    QList<int> best;
    for (int start = 0; start + size <= n; ++start) {
        int count = 0;
        for (int k = 0; k < size; ++k) {
            if (simAt(window.at(k), start + k) >= t)
                ++count;
        }
        if (count < 2)
            continue;
        if (count > bestCount) {
            bestCount = count;
            best = {start + size};
        } else if (count == bestCount) {
            best << start + size;
        }
    }
    if (best.isEmpty() || bestCount < 2)
        return std::nullopt;
    int target;
    if (best.size() == 1) {
        target = best.first();
    } else if (bestCount == size) {
        target = best.first();
        for (int c : std::as_const(best)) {
            if (std::abs(c - m_matched) < std::abs(target - m_matched))
                target = c;
        }
    } else {
        return std::nullopt;
    }
    if (_windowMaxPin(target, size) < 1.2)
        return std::nullopt;
    return target;
}

void VoiceFollowController::_applyPhraseRelocate(int target) {
    m_matched = m_anchor = target;
    m_stallCount = 0;
    m_pendingTarget = -1;
    m_pendingHits = 0;
    m_lastJumpMs = now();
    const int candidate = floorFor(target - 1);
    m_anchorFloor = m_opt.hifzPerAyah ? std::max(m_anchorFloor, candidate) : candidate;
    _log(QStringLiteral("PHRASE-RELOCATE → matched=%1/%2").arg(m_matched).arg(wordCount()));
    _emitHighlight();
}

void VoiceFollowController::_handleStall(const RecognitionHypothesis &hypothesis) {
    if (++m_stallCount < 3)
        return;
    const QStringList tail = _recentTail(hypothesis.alternatives.first().text);
    if (tail.isEmpty())
        return;
    const int n = wordCount();
    m_stallVote = -1;
    const AlignResult local =
        m_aligner.advance(std::clamp(m_matched - 8, 0, n), 0, m_flatWords, m_flatAyah, m_flatWeight, tail,
                          m_opt.strictMatch, true, int(tail.size()) + 18, &m_scorer);
    if (_acceptRelocate(local, true)) {
        _applyRelocate(local.matchedIndex);
        return;
    }
    const AlignResult global = m_aligner.advance(0, 0, m_flatWords, m_flatAyah, m_flatWeight, tail,
                                                 m_opt.strictMatch, true, n, &m_scorer);
    if (_acceptRelocate(global, false))
        _applyRelocate(global.matchedIndex);
}

bool VoiceFollowController::_acceptRelocate(const AlignResult &r, bool local) {
    const int target = r.matchedIndex;
    if (target == 0)
        return false;
    if (target < m_anchorFloor) {
        _log(QStringLiteral("reloc rejected: target=%1 below anchorFloor=%2").arg(target).arg(m_anchorFloor));
        return false;
    }
    const int distance = std::abs(target - m_matched);
    if (distance == 0)
        return false;
    const bool backwards = target < m_matched;
    if (backwards && m_opt.hifzPerAyah)
        return false;
    const int needWords = 3 + (local ? 0 : 1) + (backwards ? 1 : 0) + (distance >= 7 ? 1 : 0);
    const double needConf = (local ? 0.7 : 0.75) + (backwards ? 0.05 : 0.0);
    const bool solid = r.matchedWords >= needWords && r.confidence >= needConf - 1e-9 &&
                       r.weightSum >= 1.0 - 1e-9 && r.endRun >= 2;
    _log(QStringLiteral("reloc(%1) target=%2 dist=%3 back=%4 words=%5 conf=%6 w=%7 endRun=%8 solid=%9")
             .arg(local ? "local" : "global")
             .arg(target)
             .arg(distance)
             .arg(backwards ? "true" : "false")
             .arg(r.matchedWords)
             .arg(r.confidence, 0, 'f', 2)
             .arg(r.weightSum, 0, 'f', 2)
             .arg(r.endRun)
             .arg(solid ? "true" : "false"));
    if (!solid)
        return false;
    if (local && distance <= 2)
        return true;
    // The local and the global search of one stalled hypothesis often name
    // the same target: that is one vote, not two in a row.
    if (target == m_stallVote)
        return false;
    m_stallVote = target;
    return _confirmWithHysteresis(target);
}

void VoiceFollowController::_applyRelocate(int target) {
    m_matched = m_anchor = target;
    m_stallCount = 0;
    m_lastJumpMs = now();
    _log(QStringLiteral("RELOCATE → matched=%1/%2").arg(m_matched).arg(wordCount()));
    _emitHighlight();
}

void VoiceFollowController::_relocateTo(int target) {
    m_matched = m_anchor = target;
    m_stallCount = 0;
    m_lastJumpMs = now();
    _raiseAnchorFloor(target);
    _emitHighlight();
}
