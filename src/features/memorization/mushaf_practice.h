#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class MemoHost;
class QLabel;
class QStackedWidget;
class QuranCtrl;
class QVBoxLayout;
class ReaderMushaf;
class VoiceFollowController;
struct PageAyah;

// What the hifz challenge and the hide-words test both run: a stack of the
// surah list and the mushaf page, the mushaf made once into that page, the
// open surah and its page, and a generation that a newer surah or leaving
// moves on, so that work pending for the old one is dropped.
class MushafPractice : public QWidget {
  public:
    ~MushafPractice() override;

    bool inMushaf() const { return m_inMushaf; }
    // The mushaf view has drawn its first page.
    bool mushafDrawn() const;
    int page() const { return m_page; }

    virtual void onPageChanged(int pageIndex) = 0;
    // The application went to the background.
    virtual void onAppPaused() = 0;

  protected:
    MushafPractice(const QString &name, QWidget *parent);

    virtual void refreshControls() = 0;
    // Shows the mushaf page with the surah (making the view the first time)
    // and runs prepare once the view is up, unless the surah is left first.
    void openSurah(int surah, std::function<void()> prepare);
    // Runs fn after ms while the same surah is still open.
    void whileOpen(int ms, std::function<void()> fn);
    // The surah could not be read: says so and goes back to the list.
    void notLoaded();
    // Back to the list with the mask taken off.
    void showList();
    void _jumpTo(int page);
    QList<PageAyah> _pageAyahs(int page) const;
    // Runs fn on the mask; a failure of the display package is ignored.
    void mask(const std::function<void(QuranCtrl &)> &fn);

    std::unique_ptr<MemoHost> m_host;
    std::unique_ptr<ReaderMushaf> m_mushaf;
    QStackedWidget *m_stack;
    QVBoxLayout *m_mushafHost = nullptr;
    QLabel *m_surahTitle = nullptr;
    QPointer<VoiceFollowController> m_follow;
    bool m_inMushaf = false;
    bool m_reciting = false;
    bool m_busy = false;
    int m_surah = 1;
    int m_page = 1;
    int m_generation = 0; // a new surah or leaving drops pending prepares
};
