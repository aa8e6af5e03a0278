#include "core/reading/reading_progress.h"

#include "core/app/replaceable.h"
#include "core/settings/preference_keys.h"
#include "preference_store.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcReading, "nuravo.reading_progress")

ReadingProgress::ReadingProgress(PreferenceStore *prefs, Clock now, QObject *parent)
    : QObject(parent), m_prefs(prefs),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); })) {}

ReadingProgress &ReadingProgress::instance() {
    return Replaceable<ReadingProgress, Lifetime::UntilReplaced>::get();
}

void ReadingProgress::setInstance(ReadingProgress *store) {
    Replaceable<ReadingProgress, Lifetime::UntilReplaced>::replace(store);
}

PreferenceStore &ReadingProgress::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

QString ReadingProgress::dayKey(const QDate &date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

double ReadingProgress::khatmaProgress() const {
    return std::clamp(uniquePagesRead() / double(kPages), 0.0, 1.0);
}

void ReadingProgress::load() {
    PreferenceStore &p = prefs();
    _pages.clear();
    for (const QString &text : p.getStringList(PrefKeys::readingPages).value_or(QStringList())) {
        bool ok = false;
        const int page = text.toInt(&ok);
        if (!ok || page < 1 || page > kPages) {
            qCWarning(lcReading) << "[reading-progress] skipped stored page" << text;
            continue;
        }
        if (!_pages.contains(page))
            _pages.append(page);
    }
    m_streak = int(std::clamp<qint64>(p.getInt(PrefKeys::readingStreak).value_or(0), 0, kMaxCount));
    m_khatmaCount = int(std::clamp<qint64>(p.getInt(PrefKeys::readingKhatmaCount).value_or(0), 0, kMaxCount));
    m_lastDay = p.getString(PrefKeys::readingLastDay);
    emit changed();
}

bool ReadingProgress::recordPage(int page) {
    if (page < 1 || page > kPages)
        return false;
    const QDate today = m_now().date();
    const QString todayKey = dayKey(today);
    if (m_lastDay != todayKey) {
        // The calendar day before, not 24 hours back: a day of 23 or 25
        // hours around a clock change must not break the streak.
        const bool continued = m_lastDay == dayKey(today.addDays(-1));
        m_streak = continued ? int(std::min<qint64>(qint64(m_streak) + 1, kMaxCount)) : 1;
        m_lastDay = todayKey;
    }
    if (!_pages.contains(page))
        _pages.append(page);
    bool completed = false;
    if (_pages.size() >= kPages) {
        m_khatmaCount = int(std::min<qint64>(qint64(m_khatmaCount) + 1, kMaxCount));
        _pages.clear();
        completed = true;
    }

    QStringList pages;
    for (int p : std::as_const(_pages))
        pages << QString::number(p);
    PreferenceStore &p = prefs();
    const bool ok = p.setStringList(PrefKeys::readingPages, pages) &&
                    p.setInt(PrefKeys::readingStreak, m_streak) &&
                    p.setInt(PrefKeys::readingKhatmaCount, m_khatmaCount) &&
                    p.setString(PrefKeys::readingLastDay, *m_lastDay);
    if (!ok)
        qCWarning(lcReading) << "[reading-progress] could not save the progress";
    emit changed();
    return completed;
}
