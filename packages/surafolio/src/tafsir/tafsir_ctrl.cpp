/*
 * Runs the choice, loading, download, removal and daily checking of the texts in one catalogue
 * list, where a row is addressed by its index. A selection sets m_radioValue and runs one of two
 * loaders, which fetch a missing file through the download path, parse on the work pool and
 * publish the result only if the selection still stands. A download goes from receive() through a
 * staged file beside the target to installStaged(), so an earlier file stays readable until it is
 * replaced. Coroutines share members such as m_cancelled, m_fileFailure and m_transferFailure, and
 * check a QPointer to the controller after a wait before touching members again. initTafsir() has
 * to run before the rest, since it fills the list the indices point into.
 */
#include "tafsir/tafsir_ctrl.h"

#include "core/utils/host_language.h"
#include "gunzip.h"
#include "network_access.h"
#include "preference_store.h"
#include "quran/data/surafolio_box.h"
#include "service/asset_bundle.h"
#include "service/gzip_json_asset_service.h"
#include "service/work_pool.h"
#include "tafsir/ayah_table.h"
#include "tafsir/quranenc_reply.h"
#include "whole_file_writer.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>
#include <cmath>
#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcTafsir, "TafsirCtrl")

namespace {
// These strings are the names under which values lie in the preference box. Changing one makes the
// value stored under the old name unreadable to this code, so a user's selection, download record
// or custom rows would fall back to their defaults.
const QString kSelected = QStringLiteral("TAFSEER_VAL");
const QString kTrans = QStringLiteral("TRANS");
const QString kIsTafseer = QStringLiteral("IS_TAFSEER");
const QString kFontSize = QStringLiteral("FONT_SIZE");
const QString kDownloaded = QStringLiteral("tafsirDownloadIndices");
const QString kCustoms = QStringLiteral("custom_tafsirs_v3");
// The editions downloaded from the content host, by row stem, and the day
// their versions were last compared with the host's list.
const QString kEditions = QStringLiteral("tafsirEditions");
const QString kEditionsChecked = QStringLiteral("tafsirEditionsChecked");
const QString kSourceTitles = QStringLiteral("tafsirSourceTitles");
const QString kSourceTitlesChecked = QStringLiteral("tafsirSourceTitlesChecked");
// Longer than any real title: what is kept of one.
constexpr int kMaxTitleChars = 200;
constexpr int kSurahs = 114;
// A keyed entry's footnotes as the host gives them: one text, not referenced
// from the ayah's text.
const QString kNotesId = QStringLiteral("notes");

// Three digits padded with zeros, so surah 7 gives "007.json" and surah 114 gives "114.json".
// downloadEdition() writes a surah under this name and assembleEdition() reads it back, and a
// resumed download finds kept surahs by it.
QString partName(int surah) {
    return QStringLiteral("%1.json").arg(surah, 3, 10, QLatin1Char('0'));
}

// How an edition is stored: in the preference box and in a keyed file.
QJsonObject editionJson(const TafsirCtrl::EditionInfo &info) {
    // editionInfo() reads these four names back, and checkForUpdates() reads "version" directly,
    // so a renamed member has to change in those places too.
    return {{"host", info.host}, {"key", info.key}, {"version", info.version}, {"title", info.title}};
}

// A worker's refusal of a file: "cannot ..." is this device's failure, "too
// large ..." the file's size, any other the file's content.
DownloadFailure refusalOf(const QString &error) {
    // The start of the message is the contract between the workers and this function: "cannot
    // write ..." gives cannotSave, "too large: ..." gives tooLarge, and "no rows" or a parser's
    // message gives damaged. A new worker message has to begin accordingly, or the user is told
    // the wrong reason.
    if (error.startsWith(QLatin1String("cannot")))
        return DownloadFailure::cannotSave;
    return error.startsWith(QLatin1String("too large")) ? DownloadFailure::tooLarge
                                                        : DownloadFailure::damaged;
}

// A missing value or text that is no JSON object gives an empty object, so callers can look up or
// insert a row stem without a check of their own.
QJsonObject storedEditions() {
    return QJsonDocument::fromJson(SurafolioBox::readString(kEditions).value_or(QString()).toUtf8()).object();
}

// Where a new file is made whole before it takes the row's file's place.
QString stagedPathOf(const QString &localPath) {
    // The staged file lies in the same folder as its target, which lets installStaged() put it in
    // place with a plain rename.
    return localPath + QStringLiteral(".new");
}

// Runs on a worker: the checked replies of the 114 surahs become the row's
// file in its format, written whole at `stagedPath`. Empty result means
// written; see refusalOf() for the others. An ayah without text is kept as
// the edition gives it; an edition without any text is refused, and so is
// one larger than the reader takes.
QString assembleEdition(const QString &partsDir, const QString &stagedPath, bool keyed,
                        const QJsonObject &edition, qint64 maxBytes) {
    // The reply parser reports bad content by throwing SurafolioDataError. The catch below turns
    // that into the returned message, so the caller learns of any refusal through one string.
    try {
        QJsonObject entries;
        QJsonArray rows;
        bool anyText = false;
        // The parts are read back from disk and parsed again, although each was checked when it
        // was fetched, because some may come from an earlier try and may have changed since. One
        // that cannot be opened ends the assembly; no edition is written with a surah left out.
        for (int s = 1; s <= kSurahs; ++s) {
            QFile part(QDir(partsDir).filePath(partName(s)));
            if (!part.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read %1").arg(part.fileName());
            for (const QuranEncReply::Ayah &a : QuranEncReply::parseSura(part.readAll(), s)) {
                anyText = anyText || !a.translation.trimmed().isEmpty();
                // The keyed format is one object with "surah:ayah" names: ayah 255 of surah 2
                // becomes "2:255" with its text under "t" and, if there are footnotes, an object
                // under "f" holding them under kNotesId.
                if (keyed) {
                    QJsonObject entry{{"t", a.translation}};
                    if (!a.footnotes.isEmpty())
                        entry.insert(QStringLiteral("f"), QJsonObject{{kNotesId, a.footnotes}});
                    entries.insert(QStringLiteral("%1:%2").arg(s).arg(a.aya), entry);
                } else {
                    // The array format is a list of row objects. The edition's replies give surah,
                    // ayah and text; the running number and the page come from AyahTable, which
                    // supplies what the row format has beyond the reply.
                    QJsonObject row{{"index", AyahTable::runningNumber(s, a.aya)},
                                    {"sura", s},
                                    {"aya", a.aya},
                                    {"text", a.translation},
                                    {"PageNum", AyahTable::pageOf(s, a.aya)}};
                    if (!a.footnotes.isEmpty())
                        row.insert(QStringLiteral("footnotes"), a.footnotes);
                    rows.append(row);
                }
            }
        }
        if (!anyText)
            return QStringLiteral("no ayah of the edition has text");
        QByteArray bytes;
        if (keyed) {
            // Not an ayah key, so the loaders pass over it; the ayah keys sort first.
            entries.insert(QStringLiteral("edition"), edition);
            bytes = QJsonDocument(entries).toJson(QJsonDocument::Compact);
        } else {
            bytes = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        }
        // The surahs were already held to this limit while they came, but the assembled JSON has
        // other member names and extra fields than the replies, so its size is measured again. A
        // size equal to maxBytes is accepted.
        if (bytes.size() > maxBytes)
            return QStringLiteral("too large: %1 bytes").arg(bytes.size());
        if (QString why; !WholeFileWriter::write(stagedPath, bytes, &why))
            return QStringLiteral("cannot write %1: %2").arg(stagedPath, why);
        return {};
    } catch (const SurafolioDataError &e) {
        return e.message();
    }
}

// A reply the server began (its status came) that then ended short of what
// it announced, or that could not be unpacked.
bool brokeOff(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::ProtocolFailure ||
           error == QNetworkReply::UnknownContentError;
}

// The key is made of the row's names and not its index, because indices shift when custom rows are
// inserted before the catalogue's own. The same key is used to fill the cache, to find a hit and
// to drop a row after a download or deletion.
QString cacheKey(const TafsirNameModel &row) {
    return row.fileName + QLatin1Char('|') + row.databaseName;
}

// Runs on a worker: the body must decode and parse as the row's format
// before its text is written whole at `stagedPath`. Empty result means
// written; see refusalOf() for the others.
QString validateAndStage(const QString &partPath, const QString &stagedPath, bool keyed) {
    // Works on its arguments alone and touches no controller member, since it runs on another
    // thread. On a refusal the part file is left where it is, and downloadFile() removes it before
    // it goes on to the next mirror.
    try {
        QFile part(partPath);
        if (!part.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1").arg(partPath);
        const QString text = TafsirFormats::decodeBytesToText(part.readAll());
        part.close();
        // Parsing here serves as the check, and its result is thrown away. A body that parses but
        // yields no entries is refused too, so an empty list or an unrelated JSON object does not
        // replace a readable file.
        if (keyed) {
            if (TafsirFormats::parseKeyedFormat(text).isEmpty())
                return QStringLiteral("no ayah entries");
        } else if (TafsirFormats::parseArrayFormat(text).isEmpty()) {
            return QStringLiteral("no rows");
        }
        // What is stored is the decoded text in UTF-8, not the bytes as they came, so the file on
        // disk no longer has the encoding of the download.
        if (QString why; !WholeFileWriter::write(stagedPath, text.toUtf8(), &why))
            return QStringLiteral("cannot write %1: %2").arg(stagedPath, why);
        QFile::remove(partPath);
        return {};
    } catch (const SurafolioDataError &e) {
        return e.message();
    }
}

QString readLocalText(const QString &path) {
    QFile f(path);
    // The throw happens on a worker; QtConcurrent keeps the exception in the future and the
    // loader's co_await throws it again on its own side, where it is logged.
    if (!f.open(QIODevice::ReadOnly))
        throw SurafolioDataError(QStringLiteral("cannot read %1").arg(path));
    return TafsirFormats::decodeBytesToText(f.readAll());
}
} // namespace

TafsirCtrl::TafsirCtrl() : TafsirCtrl(Config{}) {}

TafsirCtrl::TafsirCtrl(Config config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_nam(NetworkAccess::create(this)) {
    // A loader given in the config is kept, which lets a caller supply the bundled texts itself.
    // The default is set here once, so the fetch methods can call it without checking for an empty
    // function.
    if (!m_config.loadBundledText)
        m_config.loadBundledText = [](const QString &asset, const QString &fallback) {
            return GzipJsonAssetService::instance().loadText(asset, fallback);
        };
}

TafsirCtrl::~TafsirCtrl() {
    // m_reply is set by receive() for replies that belong to a download. Daily version and list
    // requests are not held there, so this abort concerns the running download alone.
    if (m_reply)
        m_reply->abort();
}

namespace {
// The slot is a QPointer, so it turns null when the controller is destroyed from elsewhere, for
// instance together with the application object. instance() then sees the null and makes a new
// controller instead of returning a dangling reference.
QPointer<TafsirCtrl> &instanceSlot() {
    static QPointer<TafsirCtrl> ctrl;
    return ctrl;
}
} // namespace

TafsirCtrl &TafsirCtrl::instance() {
    // Owned by the application object so its network objects go before it.
    QPointer<TafsirCtrl> &ctrl = instanceSlot();
    if (!ctrl)
        ctrl = new TafsirCtrl(Config{}, QCoreApplication::instance());
    return *ctrl;
}

void TafsirCtrl::setInstance(TafsirCtrl *ctrl) {
    // The slot takes no ownership, and a controller that was there before is not deleted. Passing
    // null makes the next instance() call create a fresh one.
    instanceSlot() = ctrl;
}

QString TafsirCtrl::downloadFailure(int index) const {
    // Failures are kept by row index. tafsirAndTranslationDownload() removes the row's entry when
    // a new try begins and adds one when it fails, but not after a cancel, so an empty string
    // means there is no failure to show.
    const auto it = m_failures.constFind(index);
    return it == m_failures.constEnd() ? QString() : DownloadFailures::text(*it);
}

QString TafsirCtrl::documentsDirectory() const {
    return m_config.documentsDirectory.isEmpty() ? SurafolioPaths::documentsDirectory()
                                                 : m_config.documentsDirectory;
}

void TafsirCtrl::moveLegacyDownloads() {
    // An explicitly configured legacy folder wins. Without one, the platform's legacy folder is
    // used only if the documents folder is not overridden either, so a controller pointed at its
    // own folder does not pull in the user's real files.
    const QString legacy = !m_config.legacyDocumentsDirectory.isEmpty() ? m_config.legacyDocumentsDirectory
                           : m_config.documentsDirectory.isEmpty()
                               ? SurafolioPaths::legacyDocumentsDirectory()
                               : QString();
    if (legacy.isEmpty())
        return;
    // Only the files of rows recorded as downloaded: a file of the same name
    // that the user keeps there is theirs and stays.
    for (int i : std::as_const(m_downloadedIndices)) {
        // The two default rows and custom rows are recorded or counted as present without a
        // downloaded file, so there is nothing of theirs to move.
        if (i == defaultTafsirIndex() || i == translationsStartIndex() || m_items[i].isCustom)
            continue;
        if (SurafolioPaths::moveLegacyFile(legacy, documentsDirectory(), m_items[i].localFileName()))
            qCInfo(lcTafsir) << "Moved" << m_items[i].localFileName() << "from" << legacy;
    }
}

QString TafsirCtrl::localPathFor(int index) const {
    // An index outside the list gives an empty path instead of reading past the end. Callers that
    // test for a file check their index first or treat the row as not present.
    if (index < 0 || index >= m_items.size())
        return {};
    return QDir(documentsDirectory()).filePath(m_items[index].localFileName());
}

QCoro::Task<void> TafsirCtrl::onInit() {
    const QPointer<TafsirCtrl> self(this);
    if (!m_initialized)
        co_await initTafsir();
    if (!self)
        co_return; // the controller went away while waiting
}

QCoro::Task<void> TafsirCtrl::initTafsir() {
    const QPointer<TafsirCtrl> self(this);
    // There are three states: finished returns at once, running waits for initDone, and neither
    // starts the work. Two callers at startup therefore share one pass, and custom rows are not
    // inserted twice.
    if (m_initialized) {
        qCInfo(lcTafsir) << "TafsirCtrl already initialized, skipping.";
        co_return;
    }
    if (m_initRunning) {
        auto done = qCoro(this, &TafsirCtrl::initDone);
        co_await done;
        if (!self)
            co_return; // the controller went away while waiting
        co_return;
    }
    m_initRunning = true;
    co_await runInit();
    m_initRunning = false;
    // Set before initDone is emitted, because the signal resumes the waiting callers, and they
    // have to find the controller ready.
    m_initialized = true;
    qCInfo(lcTafsir) << "TafsirCtrl initialized.";
    emit initDone();
}

QCoro::Task<void> TafsirCtrl::runInit() {
    // The order of the steps below matters. Custom rows go into the list first, since stored
    // indices count them; the download record is read next and checked against that list; legacy
    // files are moved before the presence check, which would otherwise drop their rows as missing.
    m_items = TafsirCatalogue::defaultTafsirList();
    m_editions = storedEditions();
    m_sourceTitles =
        QJsonDocument::fromJson(SurafolioBox::readString(kSourceTitles).value_or(QString()).toUtf8())
            .object();
    loadPersistedCustoms();
    loadTafsirDownloadIndices();
    moveLegacyDownloads();
    checkAllTafsirDownloaded();
    // Stored values are clamped to what this catalogue and the slider allow.
    const auto stored = SurafolioBox::readInt(kSelected);
    // The range is checked on the stored value before it is narrowed to int, so a large number
    // cannot wrap around to a valid row. A missing or outside value selects the default tafsir.
    m_radioValue = stored && *stored >= 0 && *stored < m_items.size() ? int(*stored) : defaultTafsirIndex();
    m_translationFileStem = SurafolioBox::readString(kTrans).value_or(QStringLiteral("en"));
    const double size = SurafolioBox::readDouble(kFontSize).value_or(20.0);
    // Finiteness is tested first because std::clamp hands a NaN back unchanged. A stored 12
    // becomes 20, 80 becomes 50, and NaN or infinity becomes 20.
    m_fontSize = std::isfinite(size) ? std::clamp(size, 20.0, 50.0) : 20.0;
    co_return;
}

void TafsirCtrl::loadPersistedCustoms() {
    const QVariant raw = SurafolioBox::read(kCustoms);
    if (!raw.isValid() || raw.typeId() != QMetaType::QString)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(raw.toString().toUtf8());
    if (!doc.isArray())
        return;
    // Reading stops at the first entry that is not usable, and the entries before it are kept.
    // Later entries are not tried, because their indices were counted with the broken one in the
    // list.
    for (const QJsonValue &v : doc.array()) {
        try {
            if (!v.isObject())
                return;
            const CustomTafsirEntry e = CustomTafsirEntry::fromJson(v.toObject());
            // One index is used for both lists, so it has to fit both. With no custom loaded the
            // entry must have index 0, the next one 0 or 1, and so on; the custom rows thus form
            // the head of m_items in the same order as m_customs, ahead of the catalogue's rows.
            if (e.index < 0 || e.index > m_items.size() || e.index > m_customs.size())
                return;
            TafsirNameModel model = e.model;
            m_items.insert(e.index, model);
            m_customs.insert(e.index, e);
        } catch (const SurafolioDataError &) {
            return;
        }
    }
}

void TafsirCtrl::loadTafsirDownloadIndices() {
    m_downloadedIndices.clear();
    const auto stored = SurafolioBox::readStringList(kDownloaded);
    // No stored list is different from a stored empty one. Without a list the two default rows
    // count as downloaded; a stored list is taken as it stands, even if those rows are not in it.
    if (!stored) {
        m_downloadedIndices = {defaultTafsirIndex(), translationsStartIndex()};
        return;
    }
    for (const QString &s : *stored) {
        bool ok = false;
        const int i = s.toInt(&ok);
        // Text that is no number, an index outside the list and a repeated index are passed over.
        // Stored as "3", "x", "3", "900", the record becomes just 3, and later code can use its
        // entries as list positions without a check.
        if (ok && i >= 0 && i < m_items.size() && !m_downloadedIndices.contains(i))
            m_downloadedIndices << i;
    }
}

void TafsirCtrl::saveDownloadIndices() {
    QStringList list;
    for (int i : m_downloadedIndices)
        list << QString::number(i);
    SurafolioBox::store().setStringList(kDownloaded, list);
}

void TafsirCtrl::checkAllTafsirDownloaded() {
    // Two things are kept apart here: m_status says whether a row can be read now, and
    // m_downloadedIndices is the stored record. A recorded row whose file is gone loses its
    // record, but a file found without a record sets the status and adds no record.
    QMap<int, bool> status;
    bool changed = false;
    for (int i = 0; i < m_items.size(); ++i) {
        bool present = i == defaultTafsirIndex() || i == translationsStartIndex() || m_items[i].isCustom;
        if (!present) {
            present = QFileInfo::exists(localPathFor(i));
            if (!present && m_downloadedIndices.removeOne(i))
                changed = true;
        }
        status.insert(i, present);
    }
    if (changed)
        saveDownloadIndices();
    m_status = status;
}

void TafsirCtrl::updateDownloadStatus(int index, bool ok) {
    m_status.insert(index, ok);
    emit downloadProgressChanged();
}

bool TafsirCtrl::isCurrentATranslation() const {
    // The translations run from this start to the end of the list, so one comparison decides. The
    // start is looked up by content at each call because custom rows move it, and a negative value
    // means the list has no such row.
    const int start = translationsStartIndex();
    return start >= 0 && start <= m_radioValue && m_radioValue < m_items.size();
}

bool TafsirCtrl::isCurrentAcustomTafsir() const {
    if (isCurrentATranslation())
        return false;
    const auto row = selectedTafsir();
    return row && row->isCustom;
}

std::optional<TafsirNameModel> TafsirCtrl::selectedTafsir() const {
    if (m_radioValue < 0 || m_radioValue >= m_items.size())
        return std::nullopt;
    return m_items[m_radioValue];
}

void TafsirCtrl::setFontSize(double size) {
    // NaN and infinity are ignored, leaving the present size as it is. Other values are clamped to
    // 20 through 50 before they are stored, so 60 is written as 50.
    if (!std::isfinite(size))
        return;
    m_fontSize = std::clamp(size, 20.0, 50.0);
    SurafolioBox::write(kFontSize, m_fontSize);
    send("change_font_size");
}

QCoro::Task<void> TafsirCtrl::fetchSelected() {
    const QPointer<TafsirCtrl> self(this);
    const auto row = selectedTafsir();
    if (!row)
        co_return;
    // The loader is chosen by file format, not by whether the row is a tafsir or a translation,
    // because a tafsir may be stored in the keyed format as well.
    if (row->isKeyedFormat)
        co_await fetchTranslate();
    else
        co_await fetchData();
}

// Fills m_tafsirRows from the custom entries, from the small cache, or from a bundled or
// downloaded file, in that order. Errors are logged and not passed on. The former rows then stay
// with the index they belong to, so selectedTextLoaded() reports false for the newly selected row.
QCoro::Task<void> TafsirCtrl::fetchData() {
    const QPointer<TafsirCtrl> self(this);
    m_loading = true;
    // The index is fixed here because m_radioValue may change during any of the waits below.
    // Comparing the two afterwards tells whether the result is still wanted.
    const int index = m_radioValue;
    const auto row = selectedTafsir();
    try {
        if (!row)
            throw SurafolioDataError(QStringLiteral("selected index %1 outside the catalogue").arg(index));
        if (isCurrentAcustomTafsir()) {
            bool found = false;
            for (const auto &e : m_customs) {
                // A custom entry is found by its names and not by position, and its rows are
                // already in memory, so this branch has no file, worker or wait.
                if (e.model.databaseName == row->databaseName && e.model.name == row->name) {
                    m_tafsirRows = e.items;
                    m_tafsirRowsOf = index;
                    found = true;
                    break;
                }
            }
            if (!found)
                qCInfo(lcTafsir) << "Custom tafsir entry not found.";
        } else if (row->type && !row->isKeyedFormat) {
            const QString key = cacheKey(*row);
            auto hit =
                std::find_if(m_cache.begin(), m_cache.end(), [&](const auto &e) { return e.first == key; });
            if (hit != m_cache.end()) {
                m_tafsirRows = hit->second;
                m_tafsirRowsOf = index;
            } else {
                QString text;
                const QString localPath = localPathFor(index);
                bool bundled = false;
                // The bundled copy is used only while there is no local file, so a downloaded
                // version of the default tafsir takes precedence. If the asset fails to load, the
                // inner catch logs it and the row goes on to the ordinary file and download path.
                if (row->fileName == QLatin1String("qalemdi") && !QFileInfo::exists(localPath)) {
                    // The default tafsir's own copy; a build without one downloads it
                    // on its first opening, like any other row.
                    try {
                        const QString asset = QStringLiteral("packages/surafolio/assets/qalemdi.json.gz");
                        const QString noFallback;
                        QFuture<QString> loaded = m_config.loadBundledText(asset, noFallback);
                        text = co_await loaded;
                        bundled = !text.isEmpty();
                    } catch (const std::exception &e) {
                        qCInfo(lcTafsir) << "No bundled default tafsir:" << e.what();
                    }
                    if (!self)
                        co_return; // the controller went away while waiting
                }
                if (!bundled) {
                    const QString path = localPath;
                    if (!QFileInfo::exists(path)) {
                        qCInfo(lcTafsir) << "NotExists";
                        // When the download ends well it selects this row through
                        // handleRadioValueChanged(), which returns at once because the row is
                        // already selected. Loading the new file is therefore left to the code
                        // after this wait.
                        co_await tafsirAndTranslationDownload(index);
                        if (!self)
                            co_return; // the controller went away while waiting
                        // Read at once: the row is still the one asked for.
                        if (!QFileInfo::exists(path) || m_radioValue != index) {
                            m_loading = false;
                            co_return;
                        }
                    }
                    QFuture<QString> read =
                        QtConcurrent::run(surafolio::workPool(), [path] { return readLocalText(path); });
                    text = co_await read;
                    if (!self)
                        co_return; // the controller went away while waiting
                }
                // Parsing runs on the pool to keep the calling thread free, and the text is
                // captured by value, so the worker has its own handle on it whatever happens to
                // this coroutine.
                QFuture<QList<TafsirTableData>> parsed = QtConcurrent::run(
                    surafolio::workPool(), [text] { return TafsirFormats::parseArrayFormat(text); });
                const QList<TafsirTableData> rows = co_await parsed;
                if (!self)
                    co_return; // the controller went away while waiting
                ++m_parseCount;
                // Two parsed texts are held, and the one loaded first goes out first. A hit does
                // not renew an entry: after loading A and B and returning to A, loading C still
                // drops A.
                if (m_cache.size() >= 2)
                    m_cache.removeFirst();
                m_cache.append({key, rows});
                // The parsed rows are cached above in any case, since they are right for their
                // key. They are shown only if the row is still selected, which keeps a slow load
                // from replacing the text of a later choice.
                if (m_radioValue == index) {
                    m_tafsirRows = rows;
                    m_tafsirRowsOf = index;
                }
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcTafsir) << "Error fetching data:" << e.what();
    } catch (...) {
        qCWarning(lcTafsir) << "Error fetching data";
    }
    if (!self)
        co_return; // a failed wait rethrows here too
    m_loading = false;
}

// Loads a keyed row into m_translationList with a lookup by ayah. Unlike fetchData() it has no
// cache, so it reads and parses the text at each call. The menu is told at the end also when
// loading failed.
QCoro::Task<void> TafsirCtrl::fetchTranslate() {
    const QPointer<TafsirCtrl> self(this);
    m_loading = true;
    const int index = m_radioValue;
    try {
        QString text;
        // The first translation row has its text in the application's assets and needs no file in
        // the documents folder. Other rows are read from the file named by m_translationFileStem,
        // which handleRadioValueChanged() sets before it calls this method.
        if (index == translationsStartIndex()) {
            const QString asset = QStringLiteral("packages/surafolio/assets/en.json.gz");
            const QString fallback = QStringLiteral("packages/surafolio/assets/en.json");
            QFuture<QString> loaded = m_config.loadBundledText(asset, fallback);
            text = co_await loaded;
            if (!self)
                co_return; // the controller went away while waiting
        } else {
            const QString path =
                QDir(documentsDirectory()).filePath(m_translationFileStem + QStringLiteral(".json"));
            if (!QFileInfo::exists(path)) {
                co_await tafsirAndTranslationDownload(index);
                if (!self)
                    co_return; // the controller went away while waiting
                // The download reports its own failure elsewhere and returns nothing, so the
                // file's presence is the test. The throw leads to the common catch below, which
                // leaves the former list untouched.
                if (!QFileInfo::exists(path))
                    throw SurafolioDataError(QStringLiteral("Translation file not found"));
            }
            QFuture<QString> read =
                QtConcurrent::run(surafolio::workPool(), [path] { return readLocalText(path); });
            text = co_await read;
            if (!self)
                co_return; // the controller went away while waiting
        }
        QFuture<QList<TranslationModel>> parsed = QtConcurrent::run(
            surafolio::workPool(), [text] { return TafsirFormats::parseKeyedFormat(text); });
        QList<TranslationModel> list = co_await parsed;
        if (!self)
            co_return; // the controller went away while waiting
        if (m_radioValue == index) {
            m_translationList = std::move(list);
            m_translationListOf = index;
            // The lookup holds positions in m_translationList, so the two have to be replaced
            // together with no wait in between. If a surah and ayah pair occurs twice, the later
            // entry is the one found.
            m_translationIndex.clear();
            for (int i = 0; i < m_translationList.size(); ++i)
                m_translationIndex.insert(m_translationList[i].surahAyah, i);
            qCInfo(lcTafsir) << "Loaded" << m_translationList.size() << "translation entries";
        }
    } catch (const std::exception &e) {
        qCWarning(lcTafsir) << "Error loading translation file:" << e.what();
    } catch (...) {
        qCWarning(lcTafsir) << "Error loading translation file";
    }
    // A failed wait rethrows here too, possibly after the controller went away.
    if (!self)
        co_return;
    m_loading = false;
    send("tafsirs_menu_list");
}

bool TafsirCtrl::selectedTextLoaded() const {
    const auto row = selectedTafsir();
    if (!row)
        return false;
    // The index kept beside each loaded text shows whose text it is. During a change of row the
    // former text is still in memory, and this comparison keeps it from being taken for the new
    // row's.
    return row->isKeyedFormat ? m_translationListOf == m_radioValue && !m_translationList.isEmpty()
                              : m_tafsirRowsOf == m_radioValue && !m_tafsirRows.isEmpty();
}

QCoro::Task<bool> TafsirCtrl::downloadSelected() {
    const QPointer<TafsirCtrl> self(this);
    const int index = m_radioValue;
    // Refuses a row without a source and any request while another download runs or is starting,
    // so m_downloadIndex is not moved away from the running one.
    if (!isDownloadable(index) || m_downloading || m_downloadStarting)
        co_return false;
    m_downloadIndex = index;
    co_await tafsirAndTranslationDownload(index);
    if (!self)
        co_return false; // the controller went away while waiting
    // True needs both parts: the row is recorded as downloaded, and the user has not gone to
    // another row during the transfer. The text itself is not loaded here when the row was
    // selected all along.
    co_return m_radioValue == index &&m_downloadedIndices.contains(index);
}

bool TafsirCtrl::mirrorsConfigured() const {
    // One base that is not empty is enough. Mirrors take precedence over the content host: while
    // they are set, downloadFile() does not ask the host, and the daily version and title checks
    // do nothing.
    return !m_config.mirrors.primaryBase.isEmpty() || !m_config.mirrors.fallbackBase.isEmpty();
}

std::optional<ContentEdition> TafsirCtrl::editionOf(int index) const {
    if (index < 0 || index >= m_items.size() || m_items[index].isCustom)
        return std::nullopt;
    return m_config.contentHosts.editionFor(m_items[index].fileName);
}

bool TafsirCtrl::isFetchedRow(int index) const {
    if (index < 0 || index >= m_items.size() || m_items[index].isCustom || index == translationsStartIndex())
        return false;
    // Rows that have to come over the network are what remains after custom rows, the first
    // translation row and, in a build that carries it, the default tafsir are taken out. Whether
    // there is a source for them is decided by isDownloadable().
    return !(index == defaultTafsirIndex() && m_config.defaultTafsirBundled);
}

bool TafsirCtrl::isDownloadable(int index) const {
    return isFetchedRow(index) && (mirrorsConfigured() || editionOf(index).has_value());
}

bool TafsirCtrl::needsDownload(int index) const {
    // Record and file must both be there for a row to count as downloaded. A file without a
    // record, or a record whose file was removed from outside, asks for a download again.
    return isDownloadable(index) &&
           (!m_downloadedIndices.contains(index) || !QFileInfo::exists(localPathFor(index)));
}

bool TafsirCtrl::isUnavailable(int index) const {
    // A file already there (an older build's download) stays readable.
    return isFetchedRow(index) && !isDownloadable(index) && !QFileInfo::exists(localPathFor(index));
}

QString TafsirCtrl::EditionInfo::versionText() const {
    return versionPublished() ? version
                              : HostLanguage::pick(QStringLiteral("لم ينشره المصدر"),
                                                   QStringLiteral("not published by the source"));
}

std::optional<TafsirCtrl::EditionInfo> TafsirCtrl::editionInfo(int index) const {
    // A row that is not present has no edition to describe, even if a record of it is still
    // stored. QMap::value() gives false for an index without a status, so this also covers a call
    // before the first presence check.
    if (index < 0 || index >= m_items.size() || !m_status.value(index))
        return std::nullopt;
    const QJsonObject o = m_editions.value(m_items[index].fileName).toObject();
    const QString key = o.value(QLatin1String("key")).toString();
    // The key marks a usable record. A row without one was not recorded as an edition of the
    // content host, and the version and title that go with it are then not offered.
    if (key.isEmpty())
        return std::nullopt;
    return EditionInfo{o.value(QLatin1String("host")).toString(), key,
                       o.value(QLatin1String("version")).toString(),
                       o.value(QLatin1String("title")).toString()};
}

QString TafsirCtrl::newerVersion(int index) const {
    if (index < 0 || index >= m_items.size() || !editionInfo(index))
        return {};
    return m_newerVersions.value(m_items[index].fileName);
}

void TafsirCtrl::saveEditionInfo(const QString &stem, const EditionInfo &info) {
    // Re-read: another controller (a test's, a second window's) may have written since.
    QJsonObject all = storedEditions();
    all.insert(stem, editionJson(info));
    SurafolioBox::write(kEditions, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    m_editions = all;
}

void TafsirCtrl::forgetEditionInfo(const QString &stem) {
    // The record is read again for the same reason as in saveEditionInfo(). If the stem is not in
    // it, nothing is written, but m_editions still takes over what was read.
    QJsonObject all = storedEditions();
    if (!all.contains(stem)) {
        m_editions = all;
        return;
    }
    all.remove(stem);
    SurafolioBox::write(kEditions, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    m_editions = all;
}

// Asks the host for the edition list of each language, at most one successful pass a day. The key,
// languages and callback are taken by value because references to a caller's temporaries could die
// at the first wait. The busy flag is a pointer to a member of this controller, so it is not
// touched once the controller is gone.
QCoro::Task<void>
TafsirCtrl::readEditionListsDaily(QString checkedKey, bool *busy, QStringList languages,
                                  std::function<void(const QString &, const QByteArray &)> read) {
    const QPointer<TafsirCtrl> self(this);
    const QDate today = (m_config.now ? m_config.now() : QDateTime::currentDateTime()).date();
    if (*busy || m_downloading || mirrorsConfigured() || languages.isEmpty())
        co_return;
    const auto last = SurafolioBox::readString(checkedKey);
    if (last && QDate::fromString(*last, Qt::ISODate) == today)
        co_return; // once a calendar day
    *busy = true;
    bool asked = false;
    for (const QString &language : std::as_const(languages)) {
        QByteArray body;
        // The last argument marks this as an ordinary request, so cancelDownload() does not stop
        // it and m_reply stays free for a real download.
        const Transfer got = co_await fetchReply(m_config.contentHosts.listUrl(language),
                                                 QuranEncReply::kMaxListReplyBytes, &body, false);
        if (!self)
            co_return; // the controller went away while waiting
        if (got != Transfer::Ok) {
            qCInfo(lcTafsir) << "Edition list of" << language << "not reached; asked again another day";
            continue;
        }
        asked = true;
        read(language, body);
    }
    *busy = false;
    // One list that arrived is enough to close the day. If one of three languages fails, it waits
    // until tomorrow; if all three fail, no date is written and the next call tries again the same
    // day.
    if (asked)
        SurafolioBox::write(checkedKey, today.toString(Qt::ISODate));
}

QCoro::Task<void> TafsirCtrl::checkForUpdates() {
    const QPointer<TafsirCtrl> self(this);
    const QDate today = (m_config.now ? m_config.now() : QDateTime::currentDateTime()).date();
    if (m_checkingUpdates || m_downloading || mirrorsConfigured())
        co_return;
    const auto last = SurafolioBox::readString(kEditionsChecked);
    if (last && QDate::fromString(*last, Qt::ISODate) == today)
        co_return; // once a calendar day
    // The downloaded editions, asked as their download asked.
    QList<QPair<QString, ContentEdition>> editions;
    // An edition is compared only if it is on disk and was recorded under the key the catalogue
    // now uses. Versions of two different keys would say nothing about each other.
    for (int i = 0; i < m_items.size(); ++i) {
        const auto edition = editionOf(i);
        const auto info = editionInfo(i);
        if (edition && info && info->key == edition->key)
            editions.append({m_items[i].fileName, *edition});
    }
    if (editions.isEmpty())
        co_return;
    m_checkingUpdates = true;
    bool news = false, asked = false;
    // Shared by the questions of this pass, so that editions of one language need their list
    // fetched once. It lives no longer than the pass, so the next day's check asks afresh.
    PassLists lists;
    for (const auto &[stem, edition] : std::as_const(editions)) {
        const VersionAnswer named = co_await askVersion(edition, false, false, &lists);
        if (!self)
            co_return; // the controller went away while waiting
        if (!named.reached) {
            qCInfo(lcTafsir) << "Version of" << edition.key << "not reached; asked again another day";
            continue;
        }
        asked = true;
        // The stored version is read after the wait and not before the loop, because the edition
        // may have been downloaded again or deleted while the reply was on its way.
        const QString have =
            storedEditions().value(stem).toObject().value(QLatin1String("version")).toString();
        // Any difference counts as news, with no ordering of version texts: a stored "1.0.2"
        // against a named "1.0.1" is reported as well. An empty answer says nothing about the
        // version and is passed over.
        if (!named.version.isEmpty() && named.version != have) {
            m_newerVersions.insert(stem, named.version);
            news = true;
        }
    }
    m_checkingUpdates = false;
    if (asked)
        SurafolioBox::write(kEditionsChecked, today.toString(Qt::ISODate));
    if (news)
        send("tafsirs_menu_list");
}

QString TafsirCtrl::sourceName(int index) const {
    return editionOf(index) && !mirrorsConfigured() ? m_config.contentHosts.hostName() : QString();
}

QString TafsirCtrl::sourceTitle(int index) const {
    if (index < translationsStartIndex() || index >= m_items.size() || !editionOf(index))
        return {};
    // The title recorded with the downloaded edition comes first, since it belongs to the text on
    // disk. The one gathered by checkSourceTitles() is for rows without such a record or with a
    // blank title.
    if (const auto info = editionInfo(index); info && !info->title.trimmed().isEmpty())
        return info->title.simplified().left(kMaxTitleChars);
    return m_sourceTitles.value(m_items[index].fileName).toString();
}

QCoro::Task<void> TafsirCtrl::checkSourceTitles() {
    const QPointer<TafsirCtrl> self(this);
    // The translation rows the host carries, by the language their editions are listed under.
    QHash<QString, QList<QPair<QString, QString>>> byLanguage;
    for (int i = std::max(0, translationsStartIndex()); i < m_items.size(); ++i)
        if (const auto edition = editionOf(i))
            byLanguage[edition->language].append({m_items[i].fileName, edition->key});
    // The work is done on a copy that begins with the known titles. A language that cannot be
    // reached, or an edition missing from its list, therefore keeps the title found earlier.
    QJsonObject titles = m_sourceTitles;
    co_await readEditionListsDaily(
        kSourceTitlesChecked, &m_checkingTitles, byLanguage.keys(),
        [&byLanguage, &titles](const QString &language, const QByteArray &body) {
            for (const auto &[stem, key] : byLanguage.value(language)) {
                try {
                    const auto listed = QuranEncReply::findEdition(body, key);
                    const QString title =
                        listed ? listed->title.simplified().left(kMaxTitleChars) : QString();
                    if (!title.isEmpty())
                        titles.insert(stem, title);
                } catch (const SurafolioDataError &e) {
                    qCWarning(lcTafsir) << "Edition list of" << language << "refused:" << e.message();
                }
            }
        });
    // If no title changed, neither the box nor the menu is touched.
    if (!self || titles == m_sourceTitles)
        co_return;
    m_sourceTitles = titles;
    SurafolioBox::write(kSourceTitles,
                        QString::fromUtf8(QJsonDocument(titles).toJson(QJsonDocument::Compact)));
    send("tafsirs_menu_list");
}

std::optional<TranslationModel> TafsirCtrl::translationForAyah(int surah, int ayah) const {
    // The key is built as the file spells it, for example "2:255", and found through the hash made
    // by fetchTranslate(). The position is valid because list and hash are replaced together.
    const auto it = m_translationIndex.constFind(QStringLiteral("%1:%2").arg(surah).arg(ayah));
    if (it == m_translationIndex.constEnd())
        return std::nullopt;
    return m_translationList[*it];
}

std::optional<TafsirTableData> TafsirCtrl::tafsirRowForAyah(int surah, int ayah) const {
    // Array rows have no hash, so this walks the list and returns the first match. The result is a
    // copy, which stays valid when m_tafsirRows is replaced later.
    for (const auto &r : m_tafsirRows)
        if (r.surahNum == surah && r.ayahNum == ayah)
            return r;
    return std::nullopt;
}

// Tells an ayah the edition left blank from one that is not there. An ayah with no entry, or a
// text not loaded yet, gives false; true needs an entry whose cleaned text is empty.
bool TafsirCtrl::ayahHasNoText(int surah, int ayah) const {
    const auto row = selectedTafsir();
    if (!row || !selectedTextLoaded())
        return false;
    // Words only: tags and breaks alone are no text (its notes are not its text).
    if (row->isKeyedFormat) {
        const auto entry = translationForAyah(surah, ayah);
        return entry && entry->cleanText().isEmpty();
    }
    const auto found = tafsirRowForAyah(surah, ayah);
    // The row's text is wrapped in a temporary TranslationModel so that both formats are judged by
    // the same cleanText(), and markup without words counts as empty in either.
    return found && TranslationModel{QString(), found->tafsirText, {}}.cleanText().isEmpty();
}

QCoro::Task<void> TafsirCtrl::handleRadioValueChanged(int index) {
    const QPointer<TafsirCtrl> self(this);
    if (index == m_radioValue)
        co_return;
    if (index < 0 || index >= m_items.size()) {
        qCWarning(lcTafsir) << "Ignoring a tafsir index outside the catalogue:" << index;
        co_return;
    }
    // Set before the loader starts, because the loader takes its row from m_radioValue, and an
    // older load still running compares against it to see that its result is no longer wanted.
    m_radioValue = index;
    qCInfo(lcTafsir) << "start changing Tafsir";
    SurafolioBox::write(kSelected, index);
    // A copy and not a reference, since it is used after the wait and m_items may have changed in
    // the meantime.
    const TafsirNameModel row = m_items[index];
    if (row.isKeyedFormat) {
        m_translationFileStem = row.fileName;
        co_await fetchTranslate();
        if (!self)
            co_return; // the controller went away while waiting
        SurafolioBox::write(kTrans, row.fileName);
        SurafolioBox::write(kIsTafseer, false);
        // A keyed row does not use the array rows, so they are released here, and -1 marks them as
        // belonging to no row. The copies in m_cache remain, which makes going back to a recent
        // tafsir quick.
        m_tafsirRows.clear();
        m_tafsirRowsOf = -1;
    } else {
        SurafolioBox::write(kIsTafseer, true);
        co_await fetchData();
        if (!self)
            co_return; // the controller went away while waiting
    }
    send("tafsirs_menu_list");
    send("change_font_size");
    send("actualTafsirContent");
}

bool TafsirCtrl::getIsRemovableItem(int index) const {
    // Removable means recorded as downloaded and not one of the two default rows, which
    // deleteTafsirOrTranslation() refuses to delete.
    return m_downloadedIndices.contains(index) && index != defaultTafsirIndex() &&
           index != translationsStartIndex();
}

QCoro::Task<bool> TafsirCtrl::deleteTafsirOrTranslation(int index) {
    const QPointer<TafsirCtrl> self(this);
    if (index == defaultTafsirIndex() || index == translationsStartIndex()) {
        qCInfo(lcTafsir) << "Cannot delete default tafsir or translation";
        co_return false;
    }
    if (index < 0 || index >= m_items.size()) {
        qCWarning(lcTafsir) << "Error deleting tafsir/translation: index out of range" << index;
        co_return false;
    }
    if (m_items[index].isCustom) {
        qCInfo(lcTafsir) << "Use removeCustomTafsir for custom entries";
        co_return false;
    }
    const QString path = localPathFor(index);
    if (QFileInfo::exists(path)) {
        // The file goes first. If it cannot be removed, the method ends here with the record,
        // cache and status unchanged, so the row stays readable. A file already missing is no
        // failure, and the rest is still cleaned up.
        if (!QFile::remove(path)) {
            qCWarning(lcTafsir) << "Error deleting tafsir/translation: cannot remove" << path;
            co_return false;
        }
        qCInfo(lcTafsir) << "Deleted file:" << path;
    } else {
        qCInfo(lcTafsir) << "File not found:" << path;
    }
    // Surahs kept from an unfinished download lie beside the file and are dropped with it, so a
    // later download starts from the first surah.
    QDir(path + QStringLiteral(".parts")).removeRecursively();
    forgetEditionInfo(m_items[index].fileName);
    m_newerVersions.remove(m_items[index].fileName);
    // Without this the parsed text would still be served from memory, and a deleted row would open
    // as if its file were there.
    m_cache.removeIf([&](const auto &e) { return e.first == cacheKey(m_items[index]); });
    updateDownloadStatus(index, false);
    m_downloadedIndices.removeAll(index);
    saveDownloadIndices();
    checkAllTafsirDownloaded();
    // The selected row has just lost its text, so the default tafsir takes its place. This comes
    // after the record is saved, so the change of row already sees the new state.
    if (index == m_radioValue)
        co_await handleRadioValueChanged(defaultTafsirIndex());
    if (!self)
        co_return false; // the controller went away while waiting
    send("tafsirs_menu_list");
    qCInfo(lcTafsir) << "Successfully deleted tafsir/translation at index" << index;
    co_return true;
}

QCoro::Task<void> TafsirCtrl::tafsirAndTranslationDownload(int index) {
    const QPointer<TafsirCtrl> self(this);
    const bool proceeds = index >= 0 && index < m_items.size() && !m_downloading;
    // The views tell whose download runs, also one a loader started.
    if (proceeds)
        m_downloadIndex = index;
    m_downloadStarting = true;
    send("tafsirs_menu_list");
    if (!proceeds) {
        // One transfer at a time; a second request is dropped.
        m_downloadStarting = false;
        send("tafsirs_menu_list");
        co_return;
    }
    m_downloading = true; // set before the first wait: a request in the same turn is dropped
    m_failures.remove(index);
    // Copies of the row and its path are taken before the wait, so the download finishes for the
    // file it began with.
    const TafsirNameModel row = m_items[index];
    const QString localPath = localPathFor(index);
    const bool ok = co_await downloadFile(row, localPath);
    if (!self)
        co_return; // the controller went away while waiting
    if (ok) {
        qCInfo(lcTafsir) << "Download completed for" << localPath;
        m_cache.removeIf([&](const auto &e) { return e.first == cacheKey(row); });
        updateDownloadStatus(index, true);
        if (!m_downloadedIndices.contains(index)) {
            // Once a list is stored, the next start takes it as it stands. The first list written
            // therefore has to name the two default rows too, or they would be missing from the
            // record from then on.
            if (!SurafolioBox::readStringList(kDownloaded))
                m_downloadedIndices = {defaultTafsirIndex(), translationsStartIndex()};
            if (!m_downloadedIndices.contains(index))
                m_downloadedIndices << index;
            saveDownloadIndices();
        }
    } else {
        qCWarning(lcTafsir) << "Download FAILED for" << localPath;
        if (!m_cancelled)
            m_failures.insert(index, m_fileFailure);
        // A failed try leaves an earlier file in its place, because new text is staged beside it.
        // The status therefore follows the file: a failed renewal still shows the row as present.
        updateDownloadStatus(index, QFileInfo::exists(localPath));
    }
    // Both flags are cleared before the row is selected below. Selecting runs a loader, which may
    // itself need a download, and that request would be dropped while m_downloading is still set.
    m_downloadStarting = false;
    m_downloading = false;
    emit downloadProgressChanged(); // the views show the end: the text, or why not
    send("tafsirs_menu_list");
    if (ok)
        co_await handleRadioValueChanged(index);
    if (!self)
        co_return; // the controller went away while waiting
    send("tafsirs_menu_list");
}

void TafsirCtrl::cancelDownload() {
    if (!m_downloading)
        return;
    // The flag is needed besides the abort. While a worker checks a surah or the finished bar is
    // held there is no reply to stop, and the download steps look at the flag after those waits.
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

void TafsirCtrl::setProgress(qint64 received, qint64 total) {
    // Qt reports a total of -1 when the server does not announce a size. The fraction is then
    // measured against 50 million bytes, so 25 million received shows as "50"; with a known total
    // the fraction is exact.
    const double fraction = total > 0 ? double(received) / double(total) : double(received) / 50'000'000.0;
    m_progress = fraction;
    m_progressText = QString::number(qRound64(fraction * 100));
    emit downloadProgressChanged();
}

QCoro::Task<bool> TafsirCtrl::downloadFile(TafsirNameModel row, QString localPath) {
    const QPointer<TafsirCtrl> self(this);
    m_cancelled = false;
    m_progressText = QStringLiteral("0");
    m_progress = 0;
    emit downloadProgressChanged();
    // The starting value, kept if no source is tried or the source is missing. Later failures are
    // merged into it with worse(), so the message shown at the end comes from the tries as a whole
    // and not simply from the last one.
    m_fileFailure = DownloadFailure::noSource;
    if (!QDir().mkpath(QFileInfo(localPath).absolutePath())) {
        qCWarning(lcTafsir) << "Error: cannot create the folder of" << localPath;
        m_fileFailure = DownloadFailure::cannotSave;
        co_return false;
    }
    if (!mirrorsConfigured()) {
        const auto edition = m_config.contentHosts.editionFor(row.fileName);
        if (!edition || row.isCustom) {
            qCWarning(lcTafsir) << "No source for" << row.fileName << "in this build";
            co_return false; // noSource
        }
        // The content host's way has its own parts folder, checks and cleanup, so nothing of the
        // mirror loop below applies to it.
        co_return co_await downloadEdition(row, *edition, localPath);
    }
    const QString partPath = localPath + QStringLiteral(".part");
    const QList<QUrl> urls = {TafsirMirrors::fileUrl(m_config.mirrors.primaryBase, row.remoteFileName()),
                              TafsirMirrors::fileUrl(m_config.mirrors.fallbackBase, row.remoteFileName())};
    // The second mirror is asked when the first cannot be reached and also when its file is
    // refused by the check. A cancel ends the loop, and so does a checked file: if that cannot be
    // put in place, another mirror would not help.
    for (const QUrl &url : urls) {
        if (url.isEmpty()) {
            qCWarning(lcTafsir) << "Skipping a mirror that is not an https URL";
            continue;
        }
        const Transfer result = co_await transfer(url, partPath);
        if (!self)
            co_return false; // the controller went away while waiting
        if (result == Transfer::Failed)
            m_fileFailure = DownloadFailures::worse(m_fileFailure, m_transferFailure);
        if (result == Transfer::Cancelled) {
            qCInfo(lcTafsir) << "Download canceled";
            QFile::remove(partPath);
            co_return false;
        }
        if (result == Transfer::Ok) {
            const bool keyed = row.isKeyedFormat;
            const QString staged = stagedPathOf(localPath);
            // A staged file left by an interrupted run may also be there; removing it means the
            // worker starts from nothing.
            QFile::remove(staged); // a link left there is not written through
            QFuture<QString> checked = QtConcurrent::run(surafolio::workPool(), [partPath, staged, keyed] {
                return validateAndStage(partPath, staged, keyed);
            });
            const QString error = co_await checked;
            if (!self)
                co_return false; // the controller went away while waiting
            if (error.isEmpty())
                co_return co_await installStaged(staged, localPath);
            qCWarning(lcTafsir) << "Downloaded file refused:" << url.toString() << error;
            m_fileFailure = DownloadFailures::worse(m_fileFailure, refusalOf(error));
        }
        QFile::remove(partPath);
        qCWarning(lcTafsir) << "Mirror failed, trying the next one:" << url.toString();
    }
    QFile::remove(partPath);
    m_fileFailure = DownloadFailures::givenConnection(m_fileFailure);
    co_return false;
}

QCoro::Task<TafsirCtrl::Transfer> TafsirCtrl::transfer(QUrl url, QString partPath) {
    const QPointer<TafsirCtrl> self(this);
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_transferFailure = DownloadFailure::cannotSave;
        co_return Transfer::Failed;
    }
    Transfer result = co_await receive(
        url, m_config.maxDownloadBytes,
        [&part](const QByteArray &chunk) { return part.write(chunk) == chunk.size(); }, Receiving::download);
    if (!self)
        co_return Transfer::Cancelled; // the controller went away while waiting
    // A file that cannot be written is told before a failed transfer, as a cut reply is before both.
    if (!WholeFileWriter::finish(part) && result != Transfer::Cancelled &&
        !(result == Transfer::Failed && m_transferFailure == DownloadFailure::tooLarge)) {
        qCWarning(lcTafsir) << "Transfer failed:" << url.toString() << "the file could not be written";
        m_transferFailure = DownloadFailure::cannotSave;
        result = Transfer::Failed;
    }
    part.close();
    co_return result;
}

QCoro::Task<TafsirCtrl::VersionAnswer> TafsirCtrl::askVersion(ContentEdition edition, bool ofDownload,
                                                              bool withTitle, PassLists *lists) {
    const QPointer<TafsirCtrl> self(this);
    const ContentHosts &hosts = m_config.contentHosts;
    // Starts with nothing reached, so an early return leaves an answer that claims no version. The
    // two requests below can each set reached: a 404 for the version record still counts, and so
    // does a list that arrives after the record could not be had.
    VersionAnswer out;
    // A reply, or a status saying there is no such thing, answers; a
    // server's own failure or a broken reply does not.
    const auto answered = [this](Transfer got) {
        return got == Transfer::Ok || (m_transferStatus >= 400 && m_transferStatus <= 499);
    };
    QByteArray body;
    Transfer got = co_await fetchReply(hosts.updatesUrl(edition.key), QuranEncReply::kMaxListReplyBytes,
                                       &body, ofDownload);
    if (!self)
        co_return out; // the controller went away while waiting
    if (got == Transfer::Cancelled) {
        out.cancelled = true;
        co_return out;
    }
    out.reached = answered(got);
    if (!out.reached)
        out.failure = m_transferFailure;
    if (got == Transfer::Ok) {
        try {
            out.version = QuranEncReply::publishedVersion(body, edition.key).value_or(QString());
        } catch (const SurafolioDataError &e) {
            qCWarning(lcTafsir) << "Version record of" << edition.key << "refused:" << e.message();
        }
    }
    // The list is the larger question and is asked only for what is still needed: a title the
    // caller wants, or a version the update record did not name.
    if (!out.version.isEmpty() && !withTitle)
        co_return out;
    std::optional<QByteArray> list;
    // An entry without a value means the list was asked in this pass and did not arrive. It counts
    // as known, so a host that does not answer is not asked again for each edition of the same
    // language.
    if (lists && lists->contains(edition.language)) {
        list = lists->value(edition.language);
    } else {
        QByteArray listBody;
        got = co_await fetchReply(hosts.listUrl(edition.language), QuranEncReply::kMaxListReplyBytes,
                                  &listBody, ofDownload);
        if (!self)
            co_return out; // the controller went away while waiting
        if (got == Transfer::Cancelled) {
            out.cancelled = true;
            co_return out;
        }
        if (got == Transfer::Ok)
            list = std::move(listBody);
        if (answered(got))
            out.reached = true;
        else if (!out.reached)
            out.failure = DownloadFailures::worse(out.failure, m_transferFailure);
        if (lists)
            lists->insert(edition.language, list);
    }
    if (list) {
        try {
            if (const auto listed = QuranEncReply::findEdition(*list, edition.key)) {
                out.title = listed->title;
                if (out.version.isEmpty())
                    out.version = listed->version;
            }
        } catch (const SurafolioDataError &e) {
            qCWarning(lcTafsir) << "Edition list of" << edition.language << "refused:" << e.message();
        }
    }
    co_return out;
}

QCoro::Task<bool> TafsirCtrl::downloadEdition(TafsirNameModel row, ContentEdition edition,
                                              QString localPath) {
    const QPointer<TafsirCtrl> self(this);
    const ContentHosts &hosts = m_config.contentHosts;
    // The version first: the host's terms ask for it with the text. An
    // edition the host answers for but names no version of is still fetched.
    const VersionAnswer named = co_await askVersion(edition, true, true, nullptr);
    if (!self)
        co_return false; // the controller went away while waiting
    if (named.cancelled) {
        qCInfo(lcTafsir) << "Download canceled";
        co_return false;
    }
    if (!named.reached) {
        m_fileFailure = DownloadFailures::givenConnection(named.failure);
        co_return false;
    }
    if (named.version.isEmpty())
        qCInfo(lcTafsir) << "The host publishes no version of" << edition.key;

    // Surahs fetched by an earlier try are kept, unless they were of another version.
    const QString partsDir = localPath + QStringLiteral(".parts");
    const QString versionFile = QDir(partsDir).filePath(QStringLiteral("version"));
    {
        QFile v(versionFile);
        // Parts of two versions must not be mixed in one file. If the folder holds surahs of
        // "1.0.2" and the host now names "1.0.3", the folder is emptied and the download starts
        // over; with equal texts the kept surahs are used.
        if (v.open(QIODevice::ReadOnly) && QString::fromUtf8(v.readAll()) != named.version) {
            v.close();
            QDir(partsDir).removeRecursively();
        }
    }
    if (!QDir().mkpath(partsDir) ||
        (!QFileInfo::exists(versionFile) && !WholeFileWriter::write(versionFile, named.version.toUtf8()))) {
        m_fileFailure = DownloadFailure::cannotSave;
        co_return false;
    }
    // The edition as a whole is held to what the reader takes while it
    // comes, not only once it is written.
    const auto overCap = [&] {
        qCWarning(lcTafsir) << "Edition" << edition.key
                            << "is larger than the reader takes; none of it is kept";
        QDir(partsDir).removeRecursively();
        m_fileFailure = DownloadFailure::tooLarge;
    };
    // Counting the kept parts first lets a resumed download start its bar and its size budget
    // where the last try stopped.
    qint64 total = 0;
    int done = 0;
    for (int s = 1; s <= kSurahs; ++s) {
        const QFileInfo part(QDir(partsDir).filePath(partName(s)));
        if (part.exists()) {
            ++done;
            total += part.size();
        }
    }
    if (total > m_config.maxEditionBytes) {
        overCap();
        co_return false;
    }
    // The total is one more than the number of surahs, which leaves room for assembling and
    // installing. With 57 done the bar shows 57/115, or "50", and with 114 done "99";
    // finishDownload() brings it to 100.
    setProgress(done, kSurahs + 1);
    for (int s = 1; s <= kSurahs; ++s) {
        const QString part = QDir(partsDir).filePath(partName(s));
        if (QFileInfo::exists(part))
            continue; // each was checked before it was kept
        // What is left of the edition's budget also limits the next reply. With limits of 100 for
        // a reply and 1000 for the edition, and 940 already held, the next surah may take 60.
        const qint64 room = m_config.maxEditionBytes - total;
        QByteArray body;
        const Transfer got =
            co_await fetchReply(hosts.suraUrl(edition.key, s), std::min(m_config.maxReplyBytes, room), &body);
        if (!self)
            co_return false; // the controller went away while waiting
        // A reply that is too large has two meanings. If the remaining room was the tighter limit,
        // the edition as a whole does not fit and its parts are dropped; otherwise that one reply
        // broke its own limit, and the surahs before it are kept.
        if (got == Transfer::Failed && m_transferFailure == DownloadFailure::tooLarge &&
            room < m_config.maxReplyBytes) {
            overCap();
            co_return false;
        }
        if (!replyArrived(got, "Download canceled; the surahs fetched so far are kept for the next try"))
            co_return false;
        // The body is written as it was received, and only after it parses, so a part file that
        // exists is a checked one. The resume above relies on this when it skips existing files.
        QFuture<QString> checked = QtConcurrent::run(surafolio::workPool(), [body, s, part]() -> QString {
            try {
                (void)QuranEncReply::parseSura(body, s);
            } catch (const SurafolioDataError &e) {
                return e.message();
            }
            if (QString why; !WholeFileWriter::write(part, body, &why))
                return QStringLiteral("cannot write %1: %2").arg(part, why);
            return {};
        });
        const QString error = co_await checked;
        if (!self)
            co_return false; // the controller went away while waiting
        if (!error.isEmpty()) {
            qCWarning(lcTafsir) << "Reply for surah" << s << "of" << edition.key << "refused:" << error;
            m_fileFailure = refusalOf(error);
            co_return false;
        }
        // A cancel that came while the worker was busy found no reply to abort and is noticed
        // here. The surah just written stays for the next try.
        if (m_cancelled) {
            qCInfo(lcTafsir) << "Download canceled; the surahs fetched so far are kept for the next try";
            co_return false;
        }
        // The body is already unpacked and is what was written to the part file, so this sum
        // agrees with the file sizes counted at a resume.
        total += body.size();
        setProgress(++done, kSurahs + 1);
    }

    // The same description goes into a keyed file and, after the install, into the preference box,
    // so both name one version and title.
    const EditionInfo info{hosts.hostName(), edition.key, named.version, named.title};
    const bool keyed = row.isKeyedFormat;
    const QString staged = stagedPathOf(localPath);
    QFile::remove(staged); // a link left there is not written through
    QFuture<QString> built =
        QtConcurrent::run(surafolio::workPool(), [partsDir, staged, keyed, stored = editionJson(info),
                                                  maxBytes = m_config.maxEditionBytes] {
            return assembleEdition(partsDir, staged, keyed, stored, maxBytes);
        });
    const QString error = co_await built;
    if (!self)
        co_return false; // the controller went away while waiting
    if (!error.isEmpty()) {
        qCWarning(lcTafsir) << "Edition" << edition.key << "not written:" << error;
        m_fileFailure = refusalOf(error);
        // A kept surah went bad on disk, or the edition cannot be read
        // whole: the next try starts afresh.
        if (m_fileFailure != DownloadFailure::cannotSave)
            QDir(partsDir).removeRecursively();
        co_return false;
    }
    const bool installed = co_await installStaged(staged, localPath);
    if (!self || !installed)
        co_return false;
    // The parts are removed only after the new file is in place. A cancel or a failed rename
    // before that keeps all the surahs, and the next try can go on to assembling without fetching
    // them again, if the version is unchanged.
    QDir(partsDir).removeRecursively();
    saveEditionInfo(row.fileName, info);
    m_newerVersions.remove(row.fileName);
    co_return true;
}

QCoro::Task<bool> TafsirCtrl::installStaged(QString staged, QString localPath) {
    const QPointer<TafsirCtrl> self(this);
    // Removes the staged file and leaves the row's own file alone. It is used both before the hold
    // and after it, as a cancel can come at either point.
    const auto cancelled = [&] {
        qCInfo(lcTafsir) << "Download canceled";
        QFile::remove(staged);
        return false;
    };
    if (m_cancelled)
        co_return cancelled();
    const bool held = co_await finishDownload();
    if (!self)
        co_return false; // the controller went away while waiting
    // A cancel until the file takes its place still leaves the row as it was.
    if (!held || m_cancelled)
        co_return cancelled();
    std::error_code ec;
    // std::filesystem::rename replaces an existing target, which QFile::rename refuses to do. The
    // old file therefore need not be deleted first, and there is no moment without a readable
    // file.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(staged).toStdString()),
                            std::filesystem::path(QFile::encodeName(localPath).toStdString()), ec);
    if (ec) {
        qCWarning(lcTafsir) << "Cannot put the new file in place:" << localPath << ec.message().c_str();
        QFile::remove(staged);
        m_fileFailure = DownloadFailure::cannotSave;
        co_return false;
    }
    co_return true;
}

bool TafsirCtrl::replyArrived(Transfer got, const char *onCancel) {
    // A cancel sets no failure, since the user asked for it. A failed transfer is turned into the
    // file's failure here, so the caller can simply return when this gives false.
    if (got == Transfer::Cancelled) {
        qCInfo(lcTafsir) << onCancel;
        return false;
    }
    if (got == Transfer::Failed) {
        m_fileFailure = DownloadFailures::givenConnection(m_transferFailure);
        return false;
    }
    return true;
}

QCoro::Task<bool> TafsirCtrl::finishDownload() {
    const QPointer<TafsirCtrl> self(this);
    m_progress = 1.0;
    emit downloadProgressChanged();
    // The hold lets the full bar be seen before the text "100" appears. This method does not look
    // at m_cancelled; its false means the controller is gone, and installStaged() checks for a
    // cancel itself afterwards.
    if (m_config.finishHoldMs > 0) {
        QTimer hold;
        hold.setSingleShot(true);
        hold.start(m_config.finishHoldMs);
        co_await hold;
        if (!self)
            co_return false; // the controller went away while waiting
    }
    m_progressText = QStringLiteral("100");
    emit downloadProgressChanged();
    co_return true;
}

QCoro::Task<TafsirCtrl::Transfer> TafsirCtrl::fetchReply(QUrl url, qint64 cap, QByteArray *body,
                                                         bool ofDownload) {
    // Emptied first, so that after a cancel or failure the caller holds no bytes of an earlier or
    // partial reply.
    body->clear();
    QByteArray received;
    const Transfer result = co_await receive(
        url, cap,
        [&received](const QByteArray &chunk) {
            received += chunk;
            return true;
        },
        ofDownload ? Receiving::downloadPart : Receiving::request);
    if (result != Transfer::Ok)
        co_return result;
    // m_replyPacked, like m_transferFailure and m_transferStatus, is overwritten by the next
    // receive(), so it has to be read before another wait.
    if (m_replyPacked) {
        QString why;
        // The cap applies twice: receive() held the packed bytes to it, and the unpacker holds the
        // result to it. A small reply that would unpack to a very large text is thus stopped at
        // the same limit.
        std::optional<QByteArray> unpacked = Gunzip::inflate(received, cap, &why);
        if (!unpacked) {
            qCWarning(lcTafsir) << "Request failed:" << url.toString() << why;
            // The unpacker says so when the cap, not the data, stopped it.
            m_transferFailure = why.contains(QLatin1String("larger than")) ? DownloadFailure::tooLarge
                                                                           : DownloadFailure::damaged;
            co_return Transfer::Failed;
        }
        received = std::move(*unpacked);
    }
    *body = std::move(received);
    co_return result;
}

// The one place where a request is sent. It hands the bytes to the given writer as they come and
// sorts the end into Ok, Cancelled or Failed, leaving the reason and the HTTP status in members
// for the caller. The kind decides whether a cancel stops it, whether it has a time limit as a
// whole, and whether it moves the progress bar.
QCoro::Task<TafsirCtrl::Transfer>
TafsirCtrl::receive(QUrl url, qint64 cap, std::function<bool(const QByteArray &)> write, Receiving kind) {
    const QPointer<TafsirCtrl> self(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(m_config.transferTimeoutMs);
    // Replies come as they are sent: a packed one is unpacked by its reader
    // within its cap (Qt would unpack it whole first, and tell one that
    // unpacks past its own limit as an unknown content error).
    request.setRawHeader("Accept-Encoding", "gzip");
    if (m_config.prepareRequest)
        m_config.prepareRequest(request);
    QNetworkReply *reply = m_nam->get(request);
    const bool ofDownload = kind != Receiving::request;
    if (ofDownload)
        m_reply = reply; // what a cancel stops
    bool tooLarge = false, writeFailed = false, timedOut = false;
    // A reply of the content host is cut once it has taken too long as a
    // whole: one that keeps sending a little is never idle long enough for
    // the transfer time-out. (A mirror's file may be large and slow.)
    QTimer deadline;
    if (kind != Receiving::download && m_config.replyTimeLimitMs > 0) {
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, reply, [&timedOut, reply] {
            timedOut = true;
            reply->abort();
        });
        deadline.start(m_config.replyTimeLimitMs);
    }
    qint64 received = 0;
    const auto take = [&](const QByteArray &chunk) {
        // The size is tested before the chunk is written, so the writer is not handed bytes beyond
        // the cap; a reply of exactly the cap passes. Returning false makes the readyRead handler
        // abort the reply.
        if (received + chunk.size() > cap)
            tooLarge = true;
        else if (!write(chunk))
            writeFailed = true;
        received += chunk.size();
        return !tooLarge && !writeFailed;
    };
    connect(reply, &QNetworkReply::readyRead, this, [&take, reply] {
        if (!take(reply->readAll()))
            reply->abort();
    });
    if (kind == Receiving::download)
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 r, qint64 t) { setProgress(r, t); });
    // A reply that is already finished will not emit the signal again, and waiting for it would
    // then not end.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await finished;
        if (!self)
            co_return Transfer::Cancelled; // the controller went away while waiting
    }
    deadline.stop();
    m_replyPacked = reply->rawHeader("Content-Encoding").trimmed().toLower().endsWith("gzip");
    // The handlers refer to local variables of this coroutine, while the reply lives on until the
    // event loop deletes it. They are cut off here, before those variables go out of scope.
    reply->disconnect(this);
    // Bytes that arrived with the end of the reply may not have been announced by readyRead. They
    // go through the same size and write checks, but not after the reply was stopped for one of
    // the reasons above.
    if (!tooLarge && !writeFailed && !timedOut && reply->isOpen())
        take(reply->readAll());
    // Without an HTTP answer the attribute is empty and this gives 0, which counts neither as a
    // success here nor as an answer in askVersion().
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    m_transferStatus = status;
    reply->deleteLater();
    if (ofDownload) {
        m_reply = nullptr;
        // Tested before the errors, because an aborted reply also carries an error, and a cancel
        // would otherwise be shown to the user as a failed download.
        if (m_cancelled)
            co_return Transfer::Cancelled;
    }
    const bool answered = status >= 200 && status <= 299;
    if (tooLarge || writeFailed || timedOut || error != QNetworkReply::NoError || !answered) {
        qCWarning(lcTafsir) << "Request failed:" << url.toString() << status << error
                            << (timedOut ? "(too long)" : "");
        // The reasons known here come first. Each of them ended in abort() or may have, so the
        // reply's own error would only say that the operation was cancelled; it is consulted when
        // none of these applies.
        if (tooLarge)
            m_transferFailure = DownloadFailure::tooLarge;
        else if (writeFailed)
            m_transferFailure = DownloadFailure::cannotSave;
        else if (timedOut)
            m_transferFailure = DownloadFailure::unreachable;
        else if (answered && brokeOff(error))
            m_transferFailure = DownloadFailure::damaged; // it came, but not whole
        else
            m_transferFailure = DownloadFailures::ofTransfer(error, status);
        co_return Transfer::Failed;
    }
    co_return Transfer::Ok;
}
