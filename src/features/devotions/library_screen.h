#pragma once

#include "core/content/content_service.h"
#include "core/devotions/content_links.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class ScrollColumn;
class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;

// Plays the library's Quran audio in place; a small interface so tests can
// drive completion and errors.
class LibraryAudio : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // false when playback could not start.
    virtual bool play(const QUrl &url) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
  signals:
    void completed();
    void failed();
};

// The media library: published audio and video grouped by kind, filtered
// by category.
class LibraryScreen : public QWidget {
    Q_OBJECT
  public:
    explicit LibraryScreen(ApiClient *client = nullptr, QWidget *parent = nullptr);
    ~LibraryScreen() override;

    // Replaces the audio player (tests); the screen owns it.
    static std::function<LibraryAudio *(QObject *parent)> audioFactory;
    // Opens an address outside the application; false on failure.
    static std::function<bool(const QUrl &)> openExternal;

    void load();
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    QList<QPushButton *> chips() const { return m_chips; }
    std::optional<QString> selectedCategory() const { return m_category; }
    // Visible group headings and item cards, in order.
    QStringList headings() const;
    QWidget *card(int id) const;
    std::optional<int> playingId() const { return m_playing; }
    QString stateIconOf(int id) const;
    QString emptyText() const;
    void tapItem(int id);

  private:
    void rebuild();
    void toggleAudio(const ContentItem &item);
    void showVideo(const ContentItem &item);
    // Puts the item's cover image in place of its icon once it has loaded.
    QCoro::Task<> loadCover(QLabel *lead, QUrl url);

    ApiClient &m_client;
    QNetworkAccessManager *m_network = nullptr; // cover images
    LibraryAudio *m_audio;
    QStackedWidget *m_stack;
    ScrollColumn *m_list;
    QWidget *m_loadingView;
    QWidget *m_errorHolder;
    bool m_loading = true;
    QString m_error;
    QList<ContentItem> m_items;
    std::optional<int> m_playing;
    std::optional<QString> m_category;
    QList<QPushButton *> m_chips;
    QLabel *m_empty = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Keeps the screen awake for a page with its own owner tag (wake lock).
// The in-app page for a network video.
class InAppVideoScreen : public QWidget {
    Q_OBJECT
  public:
    InAppVideoScreen(const QString &url, const QString &title, QWidget *parent = nullptr);
    ~InAppVideoScreen() override;
    // The page that plays it: its title over the video, in the dark look.
    static QWidget *page(const QString &url, const QString &title);
    QString ownerTag() const { return m_tag; }
    bool failed() const { return m_failed; }
    bool loading() const { return m_loading; }
    QLabel *failedLabel() const { return m_failedLabel; }
    // Called by the player when it is ready or reports an error.
    void onReady();
    void onError();

  private:
    QString m_tag;
    bool m_failed = false;
    bool m_loading = true;
    bool m_holdsLock = false;
    QObject *m_player = nullptr;
    QWidget *m_spinner;
    QWidget *m_video = nullptr;
    QLabel *m_failedLabel;
    QStackedWidget *m_stack;
};
