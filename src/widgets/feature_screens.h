#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// Every screen the home screen, the shell and the catalogue lead to, by a
// key. A key without a builder yet opens a page saying that the feature is
// not available in this version; each feature installs its builder.
namespace FeatureScreens {
// embedded: without a title bar of its own (the narrow home's tabs).
using Builder = std::function<QWidget *(bool embedded)>;
void setBuilder(const QString &key, Builder builder);
bool hasBuilder(const QString &key);
// The feature's title in the interface language ("" for an unknown key).
QString title(const QString &key);
// The key whose title is shown, in either language ("" when none).
QString keyOfTitle(const QString &shown);
// A new screen for the key.
QWidget *build(const QString &key, bool embedded);
// Pushes the key's stand-alone screen as a page over the whole window.
QWidget *open(QWidget *context, const QString &key);
// Pushes any screen as a page over the whole window.
void push(QWidget *context, QWidget *page);
} // namespace FeatureScreens

// A page pushed over the window: a title bar with a back button, then the
// content. The navigator closes it on its other ways back (keys, mouse).
class PageFrame : public QWidget {
    Q_OBJECT
  public:
    // withBack false: a destination of the shell, which has no back.
    PageFrame(const QString &title, QWidget *content, bool withBack = true, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    QString title() const;
    void goBack();
    // As a destination of the shell: no back.
    void hideBack();

  protected:
    void changeEvent(QEvent *e) override;

  private:
    QLabel *m_title;
    QString m_key;
    QWidget *m_content;
    bool m_withBack;
};

// The plain page of a feature that this version does not have.
class UnavailablePage : public QWidget {
    Q_OBJECT
  public:
    explicit UnavailablePage(const QString &featureTitle, QWidget *parent = nullptr);
    static QString arabicText();
    static QString englishText();
};

// Gives a back button the chevron of the reading direction in the theme's text colour.
void setBackIcon(QPushButton *back);
// A title bar for screens that show one (back button only when given).
QWidget *makeTitleBar(const QString &title, std::function<void()> onBack, QWidget *parent = nullptr,
                      QLabel **titleLabel = nullptr);
