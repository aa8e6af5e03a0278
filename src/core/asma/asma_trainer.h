#pragma once

#include <QList>
#include <QObject>

class PreferenceStore;

// The flash-card round over the 99 names: which are learned (stored under
// "asma_learned" in the order first learned), which card is shown and
// whether its name is revealed. A learned name stays learned.
class AsmaTrainer : public QObject {
    Q_OBJECT
  public:
    static constexpr auto kLearnedKey = "asma_learned";

    explicit AsmaTrainer(QObject *parent = nullptr);

    // Reads the stored list; on failure the trainer stays unloaded.
    void load(PreferenceStore *store);
    bool loaded() const { return m_store != nullptr; }
    const QList<int> &learned() const { return m_learned; }
    int current() const { return m_index; }
    bool revealed() const { return m_revealed; }

    void reveal();
    // "Got it" (true) or "Review later" (false); nothing before loading.
    void mark(bool learned);

    // The learned indices in a stored list: valid entries, duplicates once.
    static QList<int> parse(const QStringList &stored);

  signals:
    void changed();

  private:
    PreferenceStore *m_store = nullptr;
    QList<int> m_learned;
    int m_index = 0;
    bool m_revealed = false;
};
