#include "app/feature_tables.h"

#include "features/account/account_screens.h"
#include "features/admin/admin_screens.h"
#include "features/asma/asma_screens.h"
#include "features/community/community_screens.h"
#include "features/devotions/devotions_screens.h"
#include "features/khatmas/khatmas_screens.h"
#include "features/memorization/memorization_screens.h"
#include "features/prayer/prayer_feature.h"
#include "features/reader/navigation/reader_navigation.h"
#include "features/reader/sheets/reader_sheets.h"
#include "features/recordings/recordings_screen.h"
#include "features/settings/settings_screen.h"
#include "features/shell/home_screen.h"

namespace FeatureTables {

void installAll() {
    AccountScreens::install();
    PrayerFeature::install();
    CommunityScreens::install();
    ReaderSheets::install();
    DevotionsScreens::install();
    ReaderNavigation::install();
    AdminScreens::install();
    MemorizationScreens::install();
    KhatmasScreens::install();
    AsmaScreens::install();
    SettingsScreens::install();
    RecordingsScreens::install();
    ShellScreens::install();
}

} // namespace FeatureTables
