#pragma once

#include <QEasingCurve>
#include <QObject>

#include <optional>

// The controller of the paged mushaf view: the model side of the 604-page
// view. The view attaches itself, reports the page it shows, and carries out
// the jumps and animations this object asks for through its signals.
// Page arguments are 0-based indices.
class PageController : public QObject {
    Q_OBJECT
public:
    PageController(int initialPage, bool keepPage, double viewportFraction, QObject *parent = nullptr)
        : QObject(parent), m_initialPage(initialPage), m_keepPage(keepPage),
          m_viewportFraction(viewportFraction) {}

    int initialPage() const { return m_initialPage; }
    bool keepPage() const { return m_keepPage; }
    double viewportFraction() const { return m_viewportFraction; }

    // Called by the view that shows this controller's pages.
    void attach() { ++m_clients; }
    void detach() {
        if (m_clients > 0 && --m_clients == 0)
            m_page.reset();
    }
    bool hasClients() const { return m_clients > 0; }
    // The (possibly fractional, mid-swipe) page the attached view shows.
    void setViewPage(double page) { m_page = page; }
    std::optional<double> page() const { return hasClients() ? m_page : std::nullopt; }

    void jumpToPage(int page) {
        m_page = page;
        emit jumpRequested(page);
    }
    void animateToPage(int page, int durationMs, QEasingCurve::Type curve) {
        m_page = page;
        emit animateRequested(page, durationMs, curve);
    }

signals:
    void jumpRequested(int page);
    void animateRequested(int page, int durationMs, QEasingCurve::Type curve);

private:
    int m_initialPage;
    bool m_keepPage;
    double m_viewportFraction;
    int m_clients = 0;
    std::optional<double> m_page;
};
