#pragma once

#include "widgets/list_screen.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class ModalOverlay;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

// What the administration lists and their dialogs share: the lists' look,
// a switch over a list, a dialog's labelled input and how a row joins its
// values.
namespace AdminLists {
QString retryText();
// The look of the administration lists: the empty text (none: nothing) and
// whether a failure offers a retry button (F5 reloads either way).
ListBody::Look listLook(const QString &emptyText, bool retry = true);
// A labelled on/off switch.
QCheckBox *switchBox(QWidget *parent, const QString &label, const QString &name);
// The same switch at the end of a row over a list, added to the screen's column.
QCheckBox *switchOverList(QVBoxLayout *column, QWidget *screen, const QString &label, const QString &name);
// A labelled text input in a dialog's column; password inputs show "•".
QLineEdit *input(QWidget *parent, QVBoxLayout *column, const QString &name, const QString &label,
                 bool password = false);
// A new-item button kept at the screen's bottom end corner, over its list.
QPushButton *addButton(QWidget *screen, const QString &text, const QString &name,
                       std::function<void()> onClick);
// Names an alert, gives its confirm button the error tone when the action
// cannot be undone lightly, and asks it: true when confirmed.
QCoro::Task<bool> ask(ModalOverlay *alert, const QString &name, bool destructive);
// A dialog's Cancel and confirm buttons at the end of its card, closing it
// with false and true.
void dialogButtons(ModalOverlay *overlay, const QString &confirmText, const QString &confirmName);
// A card's "⋮" button at the end of its row; answers the menu it opens.
QMenu *cardMenu(QWidget *card, QBoxLayout *row, const QString &menuName, const QColor &glyphColour);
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
} // namespace AdminLists
