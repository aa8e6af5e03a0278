#pragma once

#include "core/community/janazah_country.h"
#include "core/community/janazah_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class AuthService;
class QLabel;
class QPushButton;
class QToolButton;

// The funeral notices of the user's country, one card each, with
// directions, a call, sharing and a report; imams and administrators also
// publish and end notices. Embedded as a narrow home tab it has no title
// bar and its button sits above the tab bar.
class JanazahScreen : public QWidget {
    Q_OBJECT
  public:
    JanazahScreen(AuthService &auth, bool embedded, QWidget *parent = nullptr);

    bool embedded() const { return m_embedded; }
    bool loading() const { return m_list.loading(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    const QList<JanazahPost> &posts() const { return m_list.items(); }
    std::optional<QString> country() const { return m_country; }
    JanazahLocStatus status() const { return m_status; }
    JanazahService &service() { return m_service; }
    QPushButton *postButton() const { return m_fab; }

    // showSpinner false: a pull, the cards stay while it runs.
    QCoro::Task<> _load(bool forceLocate = false, bool showSpinner = true);
    QCoro::Task<> _finishPost(JanazahPost post);
    QCoro::Task<> _openPostSheet();

    // The header line for a location state and country, in one language.
    static QString headerText(JanazahLocStatus status, const std::optional<QString> &country, bool arabic);
    // The notice as shared text (Arabic in both languages).
    static QString shareText(const JanazahPost &post);
    // The notice's own map link when it is http(s), else web-maps directions
    // to its mosque and area.
    static QUrl directionsUrl(const JanazahPost &post);
    // A number as dialled: "+" and digits only; none when it holds anything
    // else or fewer than seven digits.
    static std::optional<QString> dialNumber(const QString &number);

    // Seams the tests replace: opening a link outside the application and
    // the share step (the clipboard on the desktop).
    static std::function<bool(const QUrl &)> openUrl;
    static std::function<void(QWidget *context, const QString &text, const QString &subject)> share;
    // How the screen resolves its country; none: this platform's default.
    static std::function<JanazahCountryResolver::CountryLookup()> countryLookup;

  protected:
    void resizeEvent(QResizeEvent *e) override;

  private:
    // The country (located when asked), then its notices.
    QCoro::Task<QList<JanazahPost>> _fetch(bool forceLocate);
    QList<QWidget *> belowPosts();
    void updateHeader();
    void placeFab();
    QWidget *card(const JanazahPost &post, bool canEnd);
    QWidget *emptyView();
    void _openDirections(const JanazahPost &post);
    void _call(const QString &number);

    AuthService &m_auth;
    bool m_embedded;
    JanazahService m_service;
    ListLoad<JanazahPost> m_list;
    std::optional<QString> m_country;
    // A country outside the built-in table named from the world table, in
    // Arabic and English; empty when it has no such country.
    std::pair<QString, QString> m_worldNames;
    JanazahLocStatus m_status = JanazahLocStatus::initial;
    QLabel *m_headerIcon = nullptr;
    QLabel *m_headerText = nullptr;
    QToolButton *m_locate = nullptr;
    QPushButton *m_fab = nullptr;
};
