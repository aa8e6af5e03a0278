#include "widgets/display_fence.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>

#if QT_CONFIG(xcb) && defined(NURAVO_HAVE_XCB)
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {
xcb_connection_t *connection() {
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

DisplayFence::~DisplayFence() {
    if (xcb_connection_t *c = m_armed ? connection() : nullptr)
        xcb_discard_reply(c, m_sequence);
}

void DisplayFence::arm() {
    xcb_connection_t *c = connection();
    if (!c)
        return;
    if (m_armed)
        xcb_discard_reply(c, m_sequence);
    // Any request with a reply will do: the server answers in order.
    m_sequence = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
    m_armed = true;
}

bool DisplayFence::pending() {
    if (!m_armed)
        return false;
    xcb_connection_t *c = connection();
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (c && !xcb_poll_for_reply(c, m_sequence, &reply, &error))
        return true;
    std::free(reply);
    std::free(error);
    m_armed = false;
    return false;
}
#else
DisplayFence::~DisplayFence() = default;
void DisplayFence::arm() {}
bool DisplayFence::pending() {
    return false;
}
#endif

FramePacer::FramePacer(QWidget *window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
    // An exposure paints at once, outside the requests.
    window->winId();
    m_handle = window->windowHandle();
    if (m_handle)
        m_handle->installEventFilter(this);
}

FramePacer::~FramePacer() {
    if (m_handle)
        m_handle->removeEventFilter(this);
    if (!m_window)
        return;
    m_window->removeEventFilter(this);
    // A repaint held back is still due: the window waits for its request.
    if (m_held)
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_handle && event->type() == QEvent::Expose) {
        QMetaObject::invokeMethod(
            this, [this] { m_fence.arm(); }, Qt::QueuedConnection);
        return false;
    }
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    if (m_fence.pending()) {
        // The window's repaint stays due; it is asked for again shortly.
        if (!m_held) {
            m_held = true;
            QTimer::singleShot(4, this, [this] {
                m_held = false;
                if (m_window)
                    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest),
                                                Qt::LowEventPriority);
            });
        }
        return true;
    }
    // Armed once this frame has been painted and sent.
    QMetaObject::invokeMethod(
        this, [this] { m_fence.arm(); }, Qt::QueuedConnection);
    return false;
}
