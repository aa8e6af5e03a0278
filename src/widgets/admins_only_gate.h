#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// The frame of a screen for administrators only: the flowing art behind the
// content, and in the content's place a centred notice for anyone else. It
// makes the screen's layout, the notice above the content.
class AdminsOnlyGate : public QObject {
  public:
    AdminsOnlyGate(QWidget *screen, const QString &notice);

    // The content takes the rest of the screen under the notice.
    void setContent(QWidget *content);
    // The content and the art for an administrator, the notice for anyone else.
    void show(bool admin);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *m_screen;
    QWidget *m_art;
    QLabel *m_notice;
    QVBoxLayout *m_outer;
    QPointer<QWidget> m_content;
};
