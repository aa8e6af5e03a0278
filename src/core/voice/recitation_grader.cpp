#include "core/voice/recitation_grader.h"

#include "core/voice/arabic_normalizer.h"

#include <algorithm>

QList<bool> RecitationGrader::grade(const QStringList &expected, const QStringList &heardIn) {
    using N = ArabicNormalizer;
    QStringList heard = N::stripTaawwudh(heardIn);
    // A passage that opens with the basmala keeps the recited one.
    const bool passageHasBasmala = expected.size() >= 3 &&
                                   N::similarity(expected.at(0), QStringLiteral("بسم")) >= 0.9 &&
                                   N::similarity(expected.at(1), QStringLiteral("الله")) >= 0.9;
    if (!passageHasBasmala)
        heard = N::stripBasmala(heard);
    heard = N::stripSadaqallah(heard);

    QList<bool> marks;
    marks.reserve(expected.size());
    qsizetype p = 0;
    for (const QString &word : expected) {
        bool found = false;
        const qsizetype end = std::min(p + 5, heard.size());
        for (qsizetype i = p; i < end; ++i) {
            if (N::similarity(word, heard.at(i)) >= 0.7) {
                found = true;
                p = i + 1;
                break;
            }
        }
        marks.append(found);
    }
    return marks;
}
