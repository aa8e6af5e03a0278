#include "core/asma/asma_trainer.h"

#include "core/asma/asma_names.h"
#include "preference_store.h"

AsmaTrainer::AsmaTrainer(QObject *parent) : QObject(parent) {}

QList<int> AsmaTrainer::parse(const QStringList &stored) {
    QList<int> out;
    for (const QString &s : stored) {
        bool ok = false;
        const int i = s.toInt(&ok);
        if (ok && i >= 0 && i < AsmaNames::kCount && !out.contains(i))
            out.append(i);
    }
    return out;
}

void AsmaTrainer::load(PreferenceStore *store) {
    if (!store)
        return;
    std::optional<QStringList> stored;
    try {
        stored = store->getStringList(QLatin1String(kLearnedKey));
    } catch (...) {
        return;
    }
    m_learned = parse(stored.value_or(QStringList()));
    m_index = 0;
    while (m_index < AsmaNames::kCount && m_learned.contains(m_index))
        ++m_index;
    if (m_index == AsmaNames::kCount)
        m_index = 0;
    m_store = store;
    m_revealed = false;
    emit changed();
}

void AsmaTrainer::reveal() {
    if (m_revealed)
        return;
    m_revealed = true;
    emit changed();
}

void AsmaTrainer::mark(bool learned) {
    if (!m_store)
        return;
    if (learned) {
        // Read again first: a sync pull or "Delete my data" since the screen
        // opened must not be undone by this write.
        try {
            m_learned = parse(m_store->getStringList(QLatin1String(kLearnedKey)).value_or(QStringList()));
        } catch (...) {
        }
        if (!m_learned.contains(m_index))
            m_learned.append(m_index);
        QStringList out;
        for (int i : m_learned)
            out << QString::number(i);
        try {
            m_store->setStringList(QLatin1String(kLearnedKey), out);
        } catch (...) {
            // The card moves on all the same; the next open re-reads the store.
        }
    }
    m_revealed = false;
    m_index = (m_index + 1) % AsmaNames::kCount;
    emit changed();
}
