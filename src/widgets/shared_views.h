#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/content/report_service.h"

class QLabel;
class QPushButton;
class StateView;

// Shown instead of a screen's content when the backend cannot be reached.
class OfflineView : public QWidget {
    Q_OBJECT
  public:
    explicit OfflineView(std::function<void()> onRetry, const QString &message = {},
                         QWidget *parent = nullptr);
    QString messageText() const;
    // What went wrong this time (no server address, an unreachable one).
    void setMessage(const QString &message);

  protected:
    void changeEvent(QEvent *e) override;

  private:
    void refresh();
    std::function<void()> m_onRetry;
    QString m_message;
    StateView *m_state;
    QLabel *m_icon;
};

// Soft blurred colour blots behind a screen's content; ignores the pointer.
class FlowingArt : public QWidget {
    Q_OBJECT
  public:
    explicit FlowingArt(double intensity = 1.0, QWidget *parent = nullptr);
    bool isDark() const;

  protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

  private:
    double m_intensity;
    QImage m_cache;
    bool m_cacheDark = false;
};

// Introduces a feature before its first use; true when the user enables it.
QCoro::Task<bool> showFeatureConfirmDialog(QWidget *context, const QString &message, const QString &title);

// Sends an abuse report; the backend client supplies the real one.
class ReportSender {
  public:
    virtual ~ReportSender() = default;
    virtual QCoro::Task<> report(int contentId, ReportContentType type) = 0;
    // Builds a sender per report flow; the default sends through
    // ReportService on the shared client.
    static std::function<std::unique_ptr<ReportSender>()> factory;
};

// Asks for confirmation and sends the report; never lets a failure escape.
QCoro::Task<> showReportDialog(QWidget *context, int contentId, ReportContentType type);

// The small flag button under a du'a or funeral notice.
class ReportButton : public QWidget {
    Q_OBJECT
  public:
    ReportButton(ReportContentType type, int contentId, bool onDark, QWidget *parent = nullptr);
    QPushButton *button() const { return m_button; }

  private:
    ReportContentType m_type;
    int m_contentId;
    bool m_onDark;
    QPushButton *m_button;
};
