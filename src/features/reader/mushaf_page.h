#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class QLabel;
class QVBoxLayout;
namespace surafolio {
class AutoScrollCtrl;
class AutoScrollHost;
class EnginePageSource;
class MushafState;
class SurafolioScreen;
struct SurafolioScreenParams;
} // namespace surafolio

// The mushaf in the application's colours and the reading settings; when
// the mushaf data cannot be loaded it says so instead. Active while its
// place in the shell is the selected one: it then keeps the screen awake.
class MushafPage : public QWidget {
    Q_OBJECT
  public:
    // Lets a host add its own callbacks and styles to the screen's parameters.
    using ParamsHook = std::function<void(surafolio::SurafolioScreenParams &)>;

    explicit MushafPage(AppScope *scope = nullptr, QWidget *parent = nullptr, ParamsHook hook = {});
    ~MushafPage() override;

    // Loads the text, the layout and the fonts of the last read page ahead of
    // the first view (during the splash), so that view draws at once.
    static void preload();

    bool isActive() const { return m_active; }
    // The page source every mushaf view shares.
    surafolio::EnginePageSource *pageSource() const;
    void setActive(bool active);
    // Opens the page of the ayah and selects it (now, or once the data is loaded).
    void jumpTo(int surah, int ayah);

    surafolio::SurafolioScreen *mushaf() const { return m_mushaf; }
    // This mushaf's auto-scroll and hand-scrolled list controller; null without mushaf data.
    surafolio::AutoScrollCtrl *autoScroll() const { return m_scroll.get(); }
    QLabel *errorLabel() const { return m_error; }
    // The mushaf data finished loading.
    bool isMushafReady() const;
    // The current page can be drawn with its font (not its progress ring).
    bool isPageDrawn() const;
    // Rebuilds the screen's parameters (after the host's hook would answer differently).
    void refreshParams();

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void startMushaf();
    void showError(const QString &detail);
    void refreshLook();
    surafolio::SurafolioScreenParams mushafParams() const;

    QPointer<AppScope> m_scope;
    ParamsHook m_hook;
    QVBoxLayout *m_layout;
    QPointer<surafolio::EnginePageSource> m_source;
    surafolio::MushafState *m_session = nullptr;
    std::unique_ptr<surafolio::AutoScrollHost> m_scrollHost;
    std::unique_ptr<surafolio::AutoScrollCtrl> m_scroll;
    surafolio::SurafolioScreen *m_mushaf = nullptr;
    QLabel *m_error = nullptr;
    QTimer m_loadWatch;
    int m_waitedMs = 0;
    bool m_active = false;
    QString m_awakeTag;
    std::optional<std::pair<int, int>> m_pendingJump;
};
