#pragma once

#include <QList>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QListWidget;
class QWidget;

// The keyboard of a field that filters the list below it, as a desktop user
// expects it: typing filters, Down goes from the field into the list, Up and
// Down walk the rows shown (Up on the first goes back to the field), typing
// on a row goes on in the field, Return in the field takes the first row
// shown and Return on a row takes that row.
namespace FilterKeys {
// A column of rows that take the keyboard (buttons, tappable cards): rows()
// answers them in order (hidden ones are skipped), take() presses one.
void attach(QLineEdit *field, std::function<QList<QWidget *>()> rows, std::function<void(QWidget *)> take);
// A list view; its itemActivated() is what taking a row means.
void attach(QLineEdit *field, QListWidget *list);
// A key typed on a list goes on in its field (text and Backspace); false
// for any other key.
bool typeOn(QLineEdit *field, QKeyEvent *key);
} // namespace FilterKeys
