#include "tools/tajweed/src/tajweed_classes.h"

#include <array>

namespace nuravo::tajweed {

namespace {

// The colours of the printed colour-coded mushaf: grey for what is not
// pronounced, green for every nasal (ghunnah) rule, blue for qalqalah, and
// the madd family from gold (two counts) through orange and red to dark red
// (six counts). Classes that share a colour share one palette entry.
constexpr quint32 kGrey = 0xFFAAAAAA;
constexpr quint32 kGreen = 0xFF169200;
constexpr quint32 kBlue = 0xFF0093D9;
constexpr quint32 kGold = 0xFFC79A00;
constexpr quint32 kRed = 0xFFE3001B;
constexpr quint32 kOrange = 0xFFF47216;
constexpr quint32 kDarkRed = 0xFFA1000F;

constexpr std::array<TajweedClassInfo, 15> kClasses{{
    {TajweedClass::HamzatWasl, "hamzat_wasl", "Hamzat al-wasl", kGrey},
    {TajweedClass::LamShamsiyyah, "lam_shamsiyyah", "Lam shamsiyyah", kGrey},
    {TajweedClass::Silent, "silent", "Letter not pronounced", kGrey},
    {TajweedClass::Ghunnah, "ghunnah", "Ghunnah (noon and meem mushaddad)", kGreen},
    {TajweedClass::Ikhfa, "ikhfa", "Ikhfa", kGreen},
    {TajweedClass::IkhfaShafawi, "ikhfa_shafawi", "Ikhfa shafawi", kGreen},
    {TajweedClass::IdghamGhunnah, "idgham_ghunnah", "Idgham with ghunnah", kGreen},
    {TajweedClass::IdghamNoGhunnah, "idgham_no_ghunnah", "Idgham without ghunnah", kGrey},
    {TajweedClass::IdghamShafawi, "idgham_shafawi", "Idgham shafawi", kGreen},
    {TajweedClass::Iqlab, "iqlab", "Iqlab", kGreen},
    {TajweedClass::Qalqalah, "qalqalah", "Qalqalah", kBlue},
    {TajweedClass::MaddNatural, "madd_natural", "Madd natural (2)", kGold},
    {TajweedClass::MaddConnected, "madd_connected", "Madd obligatory connected (4-5)", kRed},
    {TajweedClass::MaddSeparated, "madd_permissible", "Madd permissible (separated, before a stop)", kOrange},
    {TajweedClass::MaddNecessary, "madd_necessary", "Madd necessary (6)", kDarkRed},
}};

} // namespace

std::span<const TajweedClassInfo> tajweedClasses() {
    return kClasses;
}

const TajweedClassInfo *tajweedClassInfo(TajweedClass cls) {
    const int i = int(cls) - 1;
    return i >= 0 && i < int(kClasses.size()) ? &kClasses[i] : nullptr;
}

} // namespace nuravo::tajweed
