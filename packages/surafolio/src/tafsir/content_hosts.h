#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

// Which catalogue rows the content host carries (assets/content_hosts.json,
// each value with where it was read): a row's edition key and the language
// its version is listed under. Rows are named by their file stem, so custom
// rows moving the indices change nothing.
struct ContentEdition {
    QString key;
    QString language;
};

class ContentHosts {
  public:
    // The table that comes with the package.
    static const ContentHosts &bundled();
    // Rows that are not of the table's shape are left out; a base that is
    // not https leaves the table empty.
    static ContentHosts fromJson(const QByteArray &json);

    bool isEmpty() const { return m_editions.isEmpty(); }
    QString hostName() const { return m_hostName; }
    QString apiBase() const { return m_apiBase; }
    std::optional<ContentEdition> editionFor(const QString &fileStem) const;

    // The same table against another base (the tests' loopback server).
    ContentHosts withApiBase(const QString &base) const;
    QUrl suraUrl(const QString &key, int sura) const;
    QUrl listUrl(const QString &language) const;
    // The edition's own record of its version (also of editions its
    // language's list leaves out).
    QUrl updatesUrl(const QString &key) const;

  private:
    QString apiPath(const QString &path) const;

    QString m_hostName;
    QString m_apiBase;
    QHash<QString, ContentEdition> m_editions;
};
