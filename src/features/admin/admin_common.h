#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// Pieces the administration screens share.
namespace AdminUi {
// What a failed request shows: the backend's message, else the error's text.
QString failureText(std::exception_ptr error);
QString retryText();
// A small rounded chip.
QLabel *chip(QWidget *parent, const QString &text, const QColor &color);
// A labelled on/off switch.
QCheckBox *switchBox(QWidget *parent, const QString &label, const QString &name);
// A labelled text input in a dialog's column; password inputs show "•".
QLineEdit *input(QWidget *parent, QVBoxLayout *column, const QString &name, const QString &label,
                 bool password = false);
// A value of its own direction inside a line of the other (a phone number
// in an Arabic line keeps its "+" in front).
std::optional<QString> isolated(const std::optional<QString> &value);
// The values that are present and not empty, joined with " · ".
QString joined(const QList<std::optional<QString>> &values);
// The widest the lists' column gets.
inline constexpr int kListWidth = 760;
// A row of controls over a list, held to the list's column on a wide window
// (so they stay beside the cards, not at the window's far edge).
QWidget *overList(QLayout *row, QWidget *parent);
} // namespace AdminUi

// The body of a list screen: a progress ring, an error text (with a retry
// button when given), an empty text or the list of cards. F5 runs onReload.
class AdminListView : public QWidget {
    Q_OBJECT
  public:
    AdminListView(const QString &emptyText, std::function<void()> onRetry, QWidget *parent = nullptr);
    void showBusy();
    void showError(const QString &text);
    // Cards in order; none shows the empty text (if any).
    void showItems(const QList<QWidget *> &cards);
    QString errorText() const;
    QVBoxLayout *column() const { return m_list; }

    std::function<void()> onReload;

  protected:
    void keyPressEvent(QKeyEvent *e) override;

  private:
    QStackedLayout *m_stack = nullptr;
    QWidget *m_busy = nullptr, *m_errorView = nullptr, *m_emptyView = nullptr, *m_listView = nullptr;
    QLabel *m_error = nullptr;
    QVBoxLayout *m_list = nullptr;
    bool m_hasEmpty = false;
};
