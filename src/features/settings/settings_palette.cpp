#include "features/settings/settings_palette.h"

#include "features/settings/design_screen.h"
#include "features/settings/settings_screen.h"

const QList<quint32> &SettingsScreen::highlightPalette() {
    static const QList<quint32> palette{0xFF5B2E9D, 0xFFCDAD80, 0xFFD4AF37, 0xFF2E7D32, 0xFF1565C0,
                                        0xFFC62828, 0xFFF9A825, 0xFF00897B, 0xFFAD1457, 0xFF455A64};
    return palette;
}

const QList<DesignScreen::Palette> &DesignScreen::palettes() {
    static const QList<Palette> list{
        {"بنفسجي ذهبي", "Violet Gold", 0xFF5B2E9D, 0xFFCDAD80},
        {"زمرّدي", "Emerald", 0xFF1B6B52, 0xFFE8C44D},
        {"بحري", "Ocean", 0xFF00695C, 0xFF26A69A},
        {"ليلي", "Night", 0xFF3949AB, 0xFF29B6F6},
        {"وردي", "Rose", 0xFFAD1457, 0xFFFFB300},
        {"ترابي", "Earth", 0xFF6D4C41, 0xFFD4AF37},
    };
    return list;
}

const QList<quint32> &DesignScreen::primarySwatches() {
    static const QList<quint32> list{0xFF5B2E9D, 0xFF1B6B52, 0xFF00695C, 0xFF1565C0, 0xFF3949AB, 0xFF6A1B9A,
                                     0xFFAD1457, 0xFFD84315, 0xFF2E7D32, 0xFF6D4C41, 0xFF455A64, 0xFF37474F};
    return list;
}

const QList<quint32> &DesignScreen::accentSwatches() {
    static const QList<quint32> list{0xFFCDAD80, 0xFFFFB300, 0xFF26A69A, 0xFFEC407A, 0xFF29B6F6,
                                     0xFF9CCC65, 0xFFFF7043, 0xFFAB47BC, 0xFF66BB6A, 0xFFE8C44D};
    return list;
}
