#pragma once

#include <QWidget>

class PageView;
class QLabel;
class QPushButton;
class DotsIndicator;
class QKeyEvent;
class QShowEvent;

// Three introduction pages with Skip, Next and Get started.
class OnboardingScreen : public QWidget {
    Q_OBJECT
  public:
    explicit OnboardingScreen(QWidget *parent = nullptr);

    int currentPage() const { return m_page; }
    // A page turn is under way.
    bool turning() const;
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *nextButton() const { return m_next; }
    void finish();

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void refresh();
    void next();
    bool turnByArrow(int key);

    PageView *m_pages;
    DotsIndicator *m_dots;
    QPushButton *m_skip;
    QPushButton *m_next;
    QList<QLabel *> m_icons, m_titles, m_bodies;
    int m_page = 0;
    bool m_finished = false;
};
