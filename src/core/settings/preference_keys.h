#pragma once

#include <QString>

// The preference keys that more than one place names: the store that owns
// each, the sync table that says whether and in which bucket it travels, and
// the few readers elsewhere. Named once, so a renamed key cannot fall out of
// its bucket or be read under its old name.
namespace PrefKeys {
// The application settings (AppSettings).
inline const QString themeMode = QStringLiteral("theme_mode");
inline const QString lastSurah = QStringLiteral("last_surah");
inline const QString lastAyah = QStringLiteral("last_ayah");
inline const QString offlineFatiha = QStringLiteral("offline_fatiha_requested");
inline const QString smartRecitation = QStringLiteral("smart_recitation_whisper");
inline const QString concurrentMic = QStringLiteral("concurrent_mic_state");
inline const QString prayerTimeFormat = QStringLiteral("prayer_time_format");
inline const QString recordIntroSeen = QStringLiteral("record_intro_seen");
inline const QString onboardingDone = QStringLiteral("onboarding_done");
inline const QString quranScale = QStringLiteral("quran_scale");
inline const QString quranTajweed = QStringLiteral("quran_tajweed");
inline const QString quranBg = QStringLiteral("quran_bg");
inline const QString appLocale = QStringLiteral("app_locale");
inline const QString languageChosen = QStringLiteral("app_language_chosen");
inline const QString janazahCountry = QStringLiteral("janazah_country");
inline const QString ayahHighlight = QStringLiteral("ayah_highlight_color");
inline const QString wordHighlight = QStringLiteral("word_highlight_color");
inline const QString audioSpeed = QStringLiteral("audio_speed");
inline const QString repeatAyah = QStringLiteral("audio_repeat_ayah");
inline const QString khatmaName = QStringLiteral("khatma_name");
inline const QString shareKhatmaName = QStringLiteral("share_khatma_name");
inline const QString shareDuaName = QStringLiteral("share_dua_name");
inline const QString duaShareAsked = QStringLiteral("dua_share_asked");
inline const QString designPrimary = QStringLiteral("design_primary");
inline const QString designAccent = QStringLiteral("design_accent");
inline const QString designFontScale = QStringLiteral("design_font_scale");

// Reading progress.
inline const QString readingPages = QStringLiteral("reading_pages_this_khatma");
inline const QString readingStreak = QStringLiteral("reading_streak");
inline const QString readingKhatmaCount = QStringLiteral("reading_khatma_count");
inline const QString readingLastDay = QStringLiteral("reading_last_day");

// The khatma plan.
inline const QString khatmaGoalDays = QStringLiteral("khatma_goal_days");
inline const QString khatmaStart = QStringLiteral("khatma_start_ms");
inline const QString khatmaNotify = QStringLiteral("khatma_notify_enabled");

// The prayer settings.
inline const QString prayerMethod = QStringLiteral("prayer_method");
inline const QString prayerMadhab = QStringLiteral("prayer_madhab");
inline const QString prayerNotify = QStringLiteral("prayer_notify_enabled");
inline const QString prayerReminder = QStringLiteral("prayer_reminder_minutes");
inline const QString prayerAzanSound = QStringLiteral("prayer_azan_sound_enabled");
inline const QString prayerAzanId = QStringLiteral("prayer_azan_id");
inline const QString prayerCustomAzan = QStringLiteral("prayer_custom_azan_path");
inline const QString prayerHijriAdjust = QStringLiteral("prayer_hijri_adjust");
inline const QString prayerManualLocation = QStringLiteral("prayer_manual_location_json");
inline const QString prayerOffsets = QStringLiteral("prayer_offsets_json");
inline const QString prayerAzanMap = QStringLiteral("prayer_azan_json");
inline const QString prayerIqamaMap = QStringLiteral("prayer_iqama_json");
inline const QString prayerIqamaGapMap = QStringLiteral("prayer_iqama_gap_json");

// The signed-in session.
inline const QString legacyAuthToken = QStringLiteral("auth_token");
inline const QString authUserId = QStringLiteral("auth_user_id");
inline const QString authUserName = QStringLiteral("auth_user_name");
inline const QString authUserEmail = QStringLiteral("auth_user_email");
inline const QString authUserRole = QStringLiteral("auth_user_role");
inline const QString authUserTrusted = QStringLiteral("auth_user_trusted");

// The learned voice aliases' upload marks.
inline const QString voiceAliasesLastUpload = QStringLiteral("voice_aliases_last_upload");
inline const QString voiceAliasesUploaded = QStringLiteral("voice_aliases_uploaded");

// The sync's own marks.
inline const QString syncCursor = QStringLiteral("_sync_cursor");
inline const QString syncVersions = QStringLiteral("_sync_versions");
inline const QString syncHashes = QStringLiteral("_sync_hashes");
inline const QString syncLastUser = QStringLiteral("_sync_last_user");
// {"user": id, "hashes": {bucket: hash}}: what this device held when that
// account signed in here after another one, until its first run.
inline const QString syncResidue = QStringLiteral("_sync_residue");
} // namespace PrefKeys
