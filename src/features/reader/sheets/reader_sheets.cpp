#include "features/reader/sheets/reader_sheets.h"

#include "features/reader/sheets/echo_studio_sheet.h"
#include "features/recordings/recording_actions.h"

#include "core/l10n/l10n.h"
#include "core/utils/host_language.h"

namespace ReaderSheets {
void install() {
    // The display package's own texts follow the interface from the first
    // screen on, also those shown before any mushaf opens.
    HostLanguage::setProvider([] { return l10n::isArabic(); });
    RecordingActions::setEchoStudioOpener(
        [](QWidget *context, Recording recording, bool dark) -> QCoro::Task<> {
            co_await showEchoStudioSheet(context, dark, recording);
        });
}
} // namespace ReaderSheets
