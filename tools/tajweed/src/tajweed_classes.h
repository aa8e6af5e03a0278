#pragma once

#include <QtGlobal>

#include <span>

namespace nuravo::tajweed {

// Class ids are written to the class file and read by the data pack builder,
// so their numbers never change; 0 means "no rule".
enum class TajweedClass : quint8 {
    None = 0,
    HamzatWasl = 1,
    LamShamsiyyah = 2,
    Silent = 3,
    Ghunnah = 4,
    Ikhfa = 5,
    IkhfaShafawi = 6,
    IdghamGhunnah = 7,
    IdghamNoGhunnah = 8,
    IdghamShafawi = 9,
    Iqlab = 10,
    Qalqalah = 11,
    MaddNatural = 12,
    MaddConnected = 13,
    MaddSeparated = 14,
    MaddNecessary = 15,
};

struct TajweedClassInfo {
    TajweedClass id;
    const char *key;  // stable name used in the class file's legend and reports
    const char *name; // English name for reports
    quint32 colour;   // 0xAARRGGBB, opaque; never near-black, so the dark palette keeps it
};

// The one table of classes and their colours, ordered by id (1..15).
std::span<const TajweedClassInfo> tajweedClasses();
const TajweedClassInfo *tajweedClassInfo(TajweedClass cls);

} // namespace nuravo::tajweed
