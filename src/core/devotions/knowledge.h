#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

struct KnowledgeItem {
    QString ar, en, wikiAr, wikiEn;
    static KnowledgeItem fromJson(const QJsonObject &o);
};

struct KnowledgeCategory {
    QString ar, en, icon;
    QList<KnowledgeItem> items;
    static KnowledgeCategory fromJson(const QJsonObject &o);
};

namespace Knowledge {
// The categories of a catalogue document; empty when it is unreadable.
QList<KnowledgeCategory> parseCatalogue(const QByteArray &json);
// The bundled catalogue, read again on every call.
QList<KnowledgeCategory> loadCatalogue();
// Drops vowel marks, tatweel and superscript alef, folds alef forms, alef
// maqsura and teh marbuta, and lower-cases.
QString normalizeSearch(const QString &text);
// The topics whose Arabic or English title holds the trimmed query, in order.
QList<KnowledgeItem> filter(const QList<KnowledgeItem> &items, const QString &query);
// https://<edition>.wikipedia.org/wiki/<title>; absent for an empty title.
std::optional<QUrl> articleUrl(const KnowledgeItem &item, const QString &edition);
} // namespace Knowledge

// The article texts, loaded once per process off the interface thread.
class KnowledgeArticles {
  public:
    static KnowledgeArticles &instance();
    // Where the articles file is read from (tests).
    QString path = QStringLiteral(":/devotions/knowledge/articles.json");

    bool isLoaded() const { return m_loaded; }
    // Blocks the caller only until the worker has decoded the file; a
    // failure is kept as loaded with what was read.
    void ensureLoaded();
    std::optional<QString> textFor(const KnowledgeItem &item, bool arabic) const;
    // Whether any article can be read here in that language.
    bool hasTexts(bool arabic) const { return !(arabic ? m_ar : m_en).isEmpty(); }
    void setMaps(QHash<QString, QString> ar, QHash<QString, QString> en);
    void reset();

  private:
    QHash<QString, QString> m_ar, m_en;
    bool m_loaded = false;
};
