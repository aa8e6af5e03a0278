#pragma once

#include <QList>
#include <QString>
#include <optional>

struct Dhikr {
    QString text; // Arabic, vowelled
    int count = 1; // how many times it is said, at least 1
    std::optional<QString> note;
};

struct AdhkarCategory {
    QString title; // Arabic
    QList<Dhikr> items;
};

namespace Adhkar {
// The built-in categories, read once from the bundled table.
const QList<AdhkarCategory> &categories();
// Parses the table's JSON; rows without text or with a count below 1 are
// dropped. Empty on a malformed document.
QList<AdhkarCategory> parse(const QByteArray &json);
// The category's label in the interface language: the English label for a
// known title, else the Arabic title.
QString categoryLabel(const QString &arabicTitle, bool arabic);
} // namespace Adhkar

enum class Haptic { None, Light, Heavy };

// The tap counters of one open category page; nothing is stored.
class AdhkarCounter {
  public:
    explicit AdhkarCounter(const AdhkarCategory &category);
    int remaining(int row) const { return m_remaining.value(row); }
    // Counts one down, or starts a finished row over at its count.
    Haptic tap(int row);

  private:
    QList<int> m_counts;
    QList<int> m_remaining;
};
