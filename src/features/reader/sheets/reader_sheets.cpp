#include "reader_sheets.h"

#include "echo_studio_sheet.h"
#include "recording_actions.h"

namespace ReaderSheets {
void install() {
    RecordingActions::setEchoStudioOpener([](QWidget *context, Recording recording, bool dark) -> QCoro::Task<> {
        co_await showEchoStudioSheet(context, dark, recording);
    });
}
} // namespace ReaderSheets
