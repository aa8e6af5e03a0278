#pragma once

#include "core/recording/recording.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The menu of a recording card and what each entry does.
namespace RecordingActions {

// The entries' keys, in the menu's order.
QStringList menuKeys();
QString menuText(const QString &key);

// Opens the card's menu inside the window; the chosen entry runs on the
// card's recording.
QWidget *openMenu(QWidget *card, const Recording &recording);
// Runs one entry; completes when its dialogs and sheets have closed.
QCoro::Task<> onMenu(QWidget *card, Recording recording, QString key);

// The recording as a WAV file with a known length (non-WAV audio is
// decoded into the decoding cache first); nullopt when it cannot be.
QCoro::Task<std::optional<Recording>> studioReady(QWidget *card, Recording recording);
// The copy pointing at the WAV file, with the length from its header when
// the stored one is 0 (which is then stored too).
Recording withRealDuration(const Recording &recording, const QString &wavPath);

// The file name "save a copy" suggests: the surah name without path
// separators, reserved or control characters, else "recitation", with the
// file's extension.
QString suggestedFileName(const Recording &recording);
// The chosen path with the extension appended when it lacks it.
QString withExtension(const QString &chosen, const QString &extension);
QString extensionOf(const QString &path);
// The audio share caption (the dedication on its own line).
QString shareCaption(const Recording &recording);

QCoro::Task<> saveCopy(QWidget *card, Recording recording);
QCoro::Task<> share(QWidget *card, Recording recording);
QCoro::Task<> rename(QWidget *card, Recording recording);
QCoro::Task<> dedicate(QWidget *card, Recording recording);
QCoro::Task<> remove(QWidget *card, Recording recording);

// Asks before an existing file is replaced; true when there is none or the
// user agrees.
QCoro::Task<bool> confirmReplace(QWidget *context, QString target);

// Asks for one line of text; nullopt when dismissed.
QCoro::Task<std::optional<QString>> askText(QWidget *context, QString title, QString initial, QString hint);

// Platform dialogs, replaceable in tests. saveFile answers "" on cancel and
// leaves asking about an existing file to its caller (confirmReplace).
struct Dialogs {
    std::function<QString(QWidget *parent, const QString &title, const QString &suggestedName)> saveFile;
    std::function<QString(QWidget *parent, const QString &title, const QString &filter)> openFile;
};
Dialogs &dialogs();

// Opens the echo studio on a prepared recording; installed by the reader.
using StudioOpener = std::function<QCoro::Task<>(QWidget *context, Recording recording, bool dark)>;
void setEchoStudioOpener(StudioOpener opener);

} // namespace RecordingActions
