#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class AppScope;
class QLabel;
class QVBoxLayout;
namespace surafolio {
class AutoScrollCtrl;
class AutoScrollHost;
class EnginePageSource;
class MushafSession;
class SurafolioScreen;
struct SurafolioScreenParams;
} // namespace surafolio

// The home screen's place in the window. Until the dashboard exists it
// hosts the mushaf, in the application's colours and the reading settings;
// when the mushaf data cannot be loaded it says so instead.
class HomeScreen : public QWidget {
    Q_OBJECT
  public:
    explicit HomeScreen(AppScope *scope = nullptr, QWidget *parent = nullptr);
    ~HomeScreen() override;

    surafolio::SurafolioScreen *mushaf() const { return m_mushaf; }
    QLabel *errorLabel() const { return m_error; }
    // The mushaf data finished loading.
    bool isMushafReady() const;

  private:
    void startMushaf();
    void showError(const QString &detail);
    void applySettings();
    void refreshLook();
    surafolio::SurafolioScreenParams mushafParams() const;

    QPointer<AppScope> m_scope;
    QVBoxLayout *m_layout;
    surafolio::EnginePageSource *m_source = nullptr;
    surafolio::MushafSession *m_session = nullptr;
    std::unique_ptr<surafolio::AutoScrollHost> m_scrollHost;
    std::unique_ptr<surafolio::AutoScrollCtrl> m_scroll;
    surafolio::SurafolioScreen *m_mushaf = nullptr;
    QLabel *m_error = nullptr;
    QTimer m_loadWatch;
    int m_waitedMs = 0;
};
