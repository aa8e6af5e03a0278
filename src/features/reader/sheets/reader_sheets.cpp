#include "features/reader/sheets/reader_sheets.h"

#include "features/reader/sheets/echo_studio_sheet.h"
#include "features/recordings/recording_actions.h"

namespace ReaderSheets {
void install() {
    RecordingActions::setEchoStudioOpener(
        [](QWidget *context, Recording recording, bool dark) -> QCoro::Task<> {
            co_await showEchoStudioSheet(context, dark, recording);
        });
}
} // namespace ReaderSheets
