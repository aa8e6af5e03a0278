// Forward matching of voice follow: what each recognition hypothesis moves.
#include "core/voice/voice_follow_controller.h"

#include "core/clock/app_clock.h"

#include <cmath>

void VoiceFollowController::_onHypothesis(const RecognitionHypothesis &hypothesis) {
    m_errorCount = 0;
    if (m_flatWords.isEmpty() || hypothesis.alternatives.isEmpty() || m_pageDoneLatched)
        return;
    // Scores read the alias table, which learning changes between hypotheses.
    m_scorer.forgetScores();
    if (m_scorer.size() > 20000) {
        m_scorer.clear();
        for (const QString &w : std::as_const(m_flatWords))
            m_scorer.intern(w); // the same ids again: interned in the same order
    }
    const QString first = hypothesis.alternatives.first().text;
    const QStringList heard = _framedWords(first);
    const QString trimmed = first.trimmed();
    if (!trimmed.isEmpty() && m_opt.onHeard)
        m_opt.onHeard(trimmed, m_matched, wordCount());
    if (!heard.isEmpty() && _semeMatch(heard))
        return;
    if (m_opt.windowedRecognition)
        m_anchor = m_matched;

    QList<AlignResult> results;
    const bool expectsBasmala = _cursorExpectsBasmala();
    for (const RecognitionAlternative &alt : hypothesis.alternatives) {
        QStringList words = ArabicNormalizer::stripTaawwudh(ArabicNormalizer::words(alt.text));
        if (!expectsBasmala)
            words = ArabicNormalizer::stripBasmala(words);
        if (words.isEmpty())
            continue;
        results << m_aligner.advance(m_anchor, m_matched, m_flatWords, m_flatAyah, m_flatWeight, words,
                                     m_opt.strictMatch, false, std::nullopt, &m_scorer);
    }
    if (results.isEmpty())
        return;
    AlignResult best = results.first();
    for (int i = 1; i < results.size(); ++i) {
        const AlignResult &r = results.at(i);
        if (r.matchedIndex > best.matchedIndex ||
            (r.matchedIndex == best.matchedIndex && r.confidence > best.confidence))
            best = r;
    }
    int agreement = 0;
    for (const AlignResult &r : std::as_const(results)) {
        if (r.matchedIndex > m_matched && std::abs(r.matchedIndex - best.matchedIndex) <= 1)
            ++agreement;
    }
    if (best.matchedIndex > m_matched) {
        if (_acceptForward(best.matchedIndex, best, agreement))
            _commitAdvance(best.matchedIndex);
        else
            _tryPhraseLocator(hypothesis);
    } else if (!_tryPhraseLocator(hypothesis)) {
        _handleStall(hypothesis);
    }
}

bool VoiceFollowController::_semeMatch(const QStringList &heard) {
    const int n = wordCount();
    if (n == 0)
        return false;
    {
        QStringList next;
        for (int i = m_matched; i < std::min(n, m_matched + 4); ++i)
            next << m_flatWords.at(i);
        const int a = m_matched < n ? m_flatAyah.at(m_matched) + 1 : -1;
        _log(QStringLiteral("cursor matched=%1/%2 ayah#%3 exp:[%4]")
                 .arg(m_matched)
                 .arg(n)
                 .arg(a)
                 .arg(next.join(' ')));
    }
    const QList<int> ids = idsOf(heard);
    int pos = m_matched;
    const int lookBack = std::max(0, std::min(m_anchor, m_matched - 3));
    int hitCount = 0, total = 0;
    QStringList lines;
    QList<QPair<QString, QString>> toLearn;
    const QString arrow = QStringLiteral("   ←   صوتك: ");

    for (int j = 0; j < heard.size();) {
        const QString &w = heard.at(j);
        const bool hasNext = j + 1 < heard.size();
        const int joined = hasNext ? m_scorer.intern(w + heard.at(j + 1)) : -1;
        double bestScore = 0.0;
        int bestPos = -1;
        bool bestJoined = false;
        for (int l = pos; l <= pos + 2 && l < n; ++l) {
            const double t = m_flatThreshold.at(l);
            const double penalty = 0.04 * (l - pos);
            const double s = simAt(ids.at(j), l);
            if (s >= t && s - penalty > bestScore) {
                bestScore = s - penalty;
                bestPos = l;
                bestJoined = false;
            }
            if (hasNext) {
                const double sj = simAt(joined, l);
                if (sj >= t && sj - penalty > bestScore) {
                    bestScore = sj - penalty;
                    bestPos = l;
                    bestJoined = true;
                }
            }
        }
        if (bestPos >= 0) {
            lines << QStringLiteral("✅ المصحف: ") + m_flatWords.at(bestPos) + arrow +
                         (bestJoined ? w + ' ' + heard.at(j + 1) : w);
            ++hitCount;
            ++total;
            pos = bestPos + 1;
            j += bestJoined ? 2 : 1;
            continue;
        }
        if (!m_opt.strictMatch && pos + 1 < n && hasNext && hitsAt(ids.at(j + 1), pos + 1)) {
            const QString &e = m_flatWords.at(pos);
            if (w.size() >= 2 && e.size() >= 3 && std::abs(int(w.size()) - int(e.size())) <= 3 &&
                ArabicNormalizer::similarity(w, e, false) >= 0.55) {
                toLearn.append({w, e});
                lines << QStringLiteral("✅ المصحف: ") + e + arrow + w + QStringLiteral("  (تعلّم)");
                ++hitCount;
                ++total;
                ++pos;
                ++j;
                continue;
            }
        }
        bool repeated = false;
        for (int l = lookBack; l < pos; ++l) {
            if (hitsAt(ids.at(j), l)) {
                repeated = true;
                break;
            }
        }
        if (repeated) {
            lines << QStringLiteral("🔁 صوتك: ") + w + QStringLiteral("  (مكرّرة)");
        } else {
            lines << QStringLiteral("❌ المصحف: ") + (pos < n ? m_flatWords.at(pos) : QStringLiteral("—")) +
                         arrow + w;
            ++total;
        }
        ++j;
    }

    const double ratio = total > 0 ? double(hitCount) / total : 0.0;
    _debug(QStringLiteral("🎙️ مطابقة %1%\n").arg(std::lround(ratio * 100)) + lines.join('\n'));
    if (hitCount > 0 && ratio >= (m_opt.strictMatch ? 0.85 : 0.6) && pos > m_matched) {
        for (const auto &pair : std::as_const(toLearn))
            m_opt.learnAlias(pair.first, pair.second);
        _commitAdvance(pos);
        return true;
    }
    return _tryBackwardRepeat(heard) || _pageLocate(heard);
}

bool VoiceFollowController::_acceptForward(int target, const AlignResult &r, int agreement) {
    const int step = target - m_matched;
    const int lastAyah = _ayahForFlat(m_matched - 1);
    const int targetAyah = _ayahForFlat(target - 1);
    const bool crossing = m_matched > 0 && lastAyah != targetAyah;
    const bool cooldown = now() - m_lastJumpMs < kJumpCooldownMs;
    if (!crossing && step <= 4)
        return r.weightSum >= 0.3 || r.endRun >= 1;
    if (!crossing) {
        if (r.endRun < 2 || r.confidence < 0.72 || r.weightSum < 0.7)
            return false;
    } else {
        const int n = _ayahWordCount(targetAyah);
        const bool surahChange =
            lastAyah >= 0 && targetAyah >= 0 && m_ayahSurah.at(lastAyah) != m_ayahSurah.at(targetAyah);
        const int needRun = 2 + (surahChange ? 1 : 0) + (n <= 3 ? 1 : 0);
        const bool solid = r.endRun >= needRun && r.weightSum >= (n <= 3 ? 1.0 : 0.7) &&
                           r.firstWordOfAyahHit && r.confidence >= (surahChange ? 0.77 : 0.72);
        _log(
            QStringLiteral(
                "cross? target=%1 step=%2 endRun=%3 w=%4 firstWord=%5 conf=%6 agree=%7 surah=%8 ok=%9 cd=%10")
                .arg(target)
                .arg(step)
                .arg(r.endRun)
                .arg(r.weightSum, 0, 'f', 2)
                .arg(r.firstWordOfAyahHit ? "true" : "false")
                .arg(r.confidence, 0, 'f', 2)
                .arg(agreement)
                .arg(surahChange ? "true" : "false")
                .arg(solid ? "true" : "false")
                .arg(cooldown ? "true" : "false"));
        if (!solid)
            return false;
    }
    if (cooldown)
        return false;
    if (agreement >= 2)
        return true;
    return _confirmWithHysteresis(target);
}

void VoiceFollowController::_commitAdvance(int target) {
    const bool small =
        m_matched > 0 && target - m_matched < 5 && _ayahForFlat(target - 1) == _ayahForFlat(m_matched - 1);
    m_stallCount = 0;
    m_matched = target;
    if (!small)
        m_lastJumpMs = now();
    _raiseAnchorFloor(target);
    _log(QStringLiteral("advance → matched=%1/%2").arg(m_matched).arg(wordCount()));
    if (small)
        _sweepHighlight();
    else
        _emitHighlight();
}
