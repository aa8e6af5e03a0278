#pragma once

#include <QWidget>
#include <functional>

class ActionButton;
class QLabel;

// What a screen or a list shows instead of its content: nothing yet
// (empty), a failure with a retry, no connection, or loading. A large
// glyph in the muted colour, a title, a message and an optional action,
// centred. Texts given as pairs follow the language; a message from the
// backend is shown as it is.
class StateView : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Empty, Error, Offline, Loading };

    explicit StateView(Kind kind, QWidget *parent = nullptr);

    static StateView *empty(char16_t glyph, const QString &titleAr, const QString &titleEn,
                            const QString &messageAr = {}, const QString &messageEn = {},
                            QWidget *parent = nullptr);
    // A failure: the message as given (empty: the shared network error
    // text), and a "Retry" action when retry is set.
    static StateView *error(const QString &message, std::function<void()> retry, QWidget *parent = nullptr);
    static StateView *offline(std::function<void()> retry, QWidget *parent = nullptr);
    static StateView *loading(QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setGlyph(char16_t glyph);
    void setTitle(const QString &ar, const QString &en);
    void setMessage(const QString &ar, const QString &en);
    // A text that is the same in both languages (a backend message).
    void setMessageText(const QString &text);
    // The action under the message ("Retry", "Add the first one").
    ActionButton *setAction(const QString &ar, const QString &en, char16_t glyph,
                            std::function<void()> onTap);
    QString titleText() const;
    QString messageText() const;
    ActionButton *action() const { return m_action; }

  private:
    Kind m_kind;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
    ActionButton *m_action = nullptr;
    std::function<void()> m_onTap;
};
