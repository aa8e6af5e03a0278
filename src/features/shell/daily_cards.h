#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class DailyItems;
class ElidedLabel;
class PreferenceStore;
class QLabel;
class QPushButton;

// One of the three daily community cards: the du'a of the day, a deceased
// person to pray for, a khatma completer. Each shows the copy kept in the
// preference store at once, refreshes it from the backend, and counts
// "ameen" on the device: the larger of the device's count and the server's.
// A card without an item takes no room.
class DailyCard : public QWidget {
    Q_OBJECT
  public:
    enum Kind { Dua, Remembrance, Khatma };

    explicit DailyCard(Kind kind, QWidget *parent = nullptr, PreferenceStore *prefs = nullptr);

    Kind kind() const { return m_kind; }
    bool hasItem() const { return m_id.has_value(); }
    std::optional<qint64> itemId() const { return m_id; }
    QString itemText() const { return m_text; }
    QString author() const { return m_author; }
    qint64 count() const { return m_count; }
    bool isSending() const { return m_sending; }
    bool networkDone() const { return m_networkDone; }
    QPushButton *ameenButton() const { return m_ameen; }
    QLabel *countLabel() const { return m_countLabel; }

    // "dua_daily_ameen_<id>", "janazah_ameen_<id>" or "khatma_ameen_<id>".
    QString ameenKey(qint64 id) const;
    // Raises the count, stores it and tells the backend.
    QCoro::Task<> sendAmeen();

  signals:
    void itemChanged();
    void networkFinished();
    void ameenFinished();

  private:
    void loadCache();
    QCoro::Task<> loadNetwork();
    void show(qint64 id, const QString &text, const QString &author, qint64 count);
    void refresh();
    void build();
    DailyItems items() const;

    Kind m_kind;
    PreferenceStore *m_prefs;
    std::optional<qint64> m_id;
    QString m_text;
    QString m_author;
    qint64 m_count = 0;
    bool m_sending = false;
    bool m_networkDone = false;
    QWidget *m_card = nullptr;
    ElidedLabel *m_textLabel = nullptr;
    QLabel *m_authorLabel = nullptr;
    QPushButton *m_ameen = nullptr;
    QLabel *m_countLabel = nullptr;
};
