#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

// The small in-window dialogs of the group screens.
namespace GroupDialogs {
// A question with one button per answer (in the given order); answers the
// index of the button pressed, none when dismissed. Buttons are named
// "<name>Choice<index>" for tests.
QCoro::Task<std::optional<int>> choose(QWidget *context, QString name, QString title, QString message,
                                       QStringList answers);

// One focused text field; Cancel answers none. `check` answers an error to
// show under the field (the dialog then stays open) or empty to close with
// the text as typed.
struct Field {
    QString name, title, label, hint, okText;
    bool numeric = false;
    std::function<QString(const QString &)> check;
};
QCoro::Task<std::optional<QString>> askText(QWidget *context, Field field);

// Lines up a label with the screen's reading direction whatever the
// direction of its own text (an Arabic name in the English interface).
void alignLeading(QLabel *label, const QWidget *screen);

// The rule the group screens turn a failure into text with.
QString errorText(std::exception_ptr failure);
} // namespace GroupDialogs
