#include "features/recordings/recording_actions.h"

#include "widgets/card.h"
#include "widgets/sheet.h"

#include "widgets/kit_helpers.h"

#include "core/audio/audio_decode.h"
#include "core/l10n/l10n.h"
#include "core/recording/recording_player.h"
#include "core/recording/recording_store.h"
#include "core/recording/wav_util.h"
#include "features/recordings/feedback_sheet.h"
#include "features/recordings/recordings_common.h"
#include "features/recordings/trim_sheet.h"
#include "features/recordings/video_sheet.h"
#include "whole_file_writer.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"
#include "widgets/modal_overlay.h"
#include "widgets/recording_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroFuture>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace RecordingActions {
namespace {

struct Entry {
    const char *key;
    char16_t glyph;
    const char *ar;
    const char *en;
};

const QList<Entry> &entries() {
    static const QList<Entry> list{
        {"video", Fa::VideoCamera, "إنشاء فيديو", "Create video"},
        {"share", Fa::ShareAlt, "مشاركة الصوت", "Share audio"},
        {"save", Fa::FloppyOutline, "حفظ نسخة", "Save a copy"},
        {"feedback", Fa::GraduationCap, "تقييم التلاوة", "Feedback"},
        {"bake", Fa::Magic, "استوديو الصدى والأجواء", "Echo & ambience studio"},
        {"trim", Fa::Scissors, "قص", "Trim"},
        {"dedicate", Fa::Gift, "إهداء التلاوة", "Dedicate"},
        {"rename", Fa::Pencil, "إعادة تسمية", "Rename"},
        {"delete", Fa::Trash, "حذف", "Delete"},
    };
    return list;
}

QString missingText() {
    return l10n::tr(QStringLiteral("الملف غير موجود."), QStringLiteral("The file is missing."));
}

StudioOpener &studioOpener() {
    static StudioOpener opener;
    return opener;
}

// A menu drawn inside the window so it stays part of it; a click outside
// or Escape closes it.
class CardMenu : public QWidget {
  public:
    CardMenu(QWidget *card, const Recording &recording) : QWidget(card->window()), m_card(card) {
        setObjectName(QStringLiteral("recordingCardMenu"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(parentWidget()->rect());
        auto *panel = new Card(this);
        panel->setObjectName(QStringLiteral("menuPanel"));
        panel->setRadius(12);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(0);
        for (const Entry &e : entries()) {
            const QString key = QString::fromLatin1(e.key);
            const Kit::Role tone = key == QLatin1String("delete") ? Kit::Role::Error : Kit::Role::OnSurface;
            // Labels rather than the button's own text, which a styled
            // button places apart from its icon in Arabic.
            auto *b = new QPushButton(panel);
            b->setObjectName(QStringLiteral("menu_") + key);
            b->setAccessibleName(menuText(key));
            b->setCursor(Qt::PointingHandCursor);
            b->setMinimumHeight(38);
            b->setProperty("variant", "row");
            auto *row = new QHBoxLayout(b);
            row->setContentsMargins(14, 0, 14, 0);
            row->setSpacing(10);
            QLabel *icon = new GlyphLabel(e.glyph, tone, 16, b);
            QLabel *text = Kit::textLabel(menuText(key), Kit::TextStyle::Body, tone, b);
            text->setWordWrap(false);
            for (QLabel *l : {icon, text}) {
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
                row->addWidget(l);
            }
            row->addStretch();
            // The button's own size hint knows nothing of the labels laid in it.
            b->setMinimumWidth(std::max(200, row->sizeHint().width()));
            connect(b, &QPushButton::clicked, this, [this, recording, key] {
                QPointer<QWidget> card = m_card;
                close();
                if (card)
                    onMenu(card, recording, key);
            });
            column->addWidget(b);
        }
        panel->adjustSize();
        // Beside the card's menu button, kept inside the window.
        const QPoint anchor = card->mapTo(
            parentWidget(),
            QPoint(card->layoutDirection() == Qt::RightToLeft ? 8 : card->width() - panel->width() - 8,
                   card->height() / 2));
        const int x = std::clamp(anchor.x(), 8, std::max(8, width() - panel->width() - 8));
        const int y = std::clamp(anchor.y(), 8, std::max(8, height() - panel->height() - 8));
        panel->move(x, y);
        m_panel = panel;
    }

  protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (!m_panel->geometry().contains(e->position().toPoint()))
            close();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(e);
    }

  private:
    QPointer<QWidget> m_card;
    QWidget *m_panel = nullptr;
};

// The "Preparing…" box the user cannot dismiss while a file is decoded.
class PreparingSheet : public Sheet {
  public:
    explicit PreparingSheet(QWidget *context) : Sheet(context, std::nullopt, Placement::Centre) {}

  protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void keyPressEvent(QKeyEvent *e) override { e->accept(); }
};

QWidget *showPreparing(QWidget *context) {
    auto *sheet = new PreparingSheet(context);
    sheet->setObjectName(QStringLiteral("preparingDialog"));
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(BusyIndicator::toned(Kit::Role::Primary, 20, sheet->panel()));
    QLabel *text = Kit::textLabel(l10n::tr(QStringLiteral("جارٍ التحضير…"), QStringLiteral("Preparing…")),
                                  Kit::TextStyle::Subtitle, Kit::Role::OnSurface, sheet->panel());
    text->setWordWrap(false);
    row->addWidget(text);
    sheet->body()->addLayout(row);
    sheet->show();
    sheet->raise();
    return sheet;
}

QString defaultSaveFile(QWidget *parent, const QString &title, const QString &suggested) {
    // The dialog sees only the typed name, which may still lack its
    // extension: the callers ask about the name they really write.
    return QFileDialog::getSaveFileName(parent, title, suggested, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString defaultOpenFile(QWidget *parent, const QString &title, const QString &filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}
} // namespace

Dialogs &dialogs() {
    static Dialogs d{defaultSaveFile, defaultOpenFile};
    return d;
}

void setEchoStudioOpener(StudioOpener opener) {
    studioOpener() = std::move(opener);
}

QStringList menuKeys() {
    QStringList keys;
    for (const Entry &e : entries())
        keys.append(QString::fromLatin1(e.key));
    return keys;
}

QString menuText(const QString &key) {
    for (const Entry &e : entries())
        if (key == QLatin1String(e.key))
            return l10n::tr(e.ar, e.en);
    return {};
}

QWidget *openMenu(QWidget *card, const Recording &recording) {
    if (!card || !card->window())
        return nullptr;
    auto *menu = new CardMenu(card, recording);
    menu->show();
    menu->raise();
    menu->setFocus();
    return menu;
}

QString extensionOf(const QString &path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QStringLiteral("m4a") : path.mid(dot + 1);
}

QString suggestedFileName(const Recording &recording) {
    QString name;
    name.reserve(recording.surahName.size());
    for (QChar c : recording.surahName) {
        // Control characters would make a name the dialog or the disk refuses.
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            name.append(u'_');
        else
            name.append(c);
    }
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("recitation");
    return name + u'.' + extensionOf(recording.filePath);
}

QString withExtension(const QString &chosen, const QString &extension) {
    const QString suffix = u'.' + extension;
    return chosen.endsWith(suffix, Qt::CaseInsensitive) ? chosen : chosen + suffix;
}

QString shareCaption(const Recording &recording) {
    QString caption = recording.surahName + l10n::tr(QStringLiteral(" • تلاوة من تطبيق نُورافو"),
                                                     QStringLiteral(" • a recitation via Nuravo"));
    const QString dedication = recording.dedication.trimmed();
    if (!dedication.isEmpty())
        caption += u'\n' + dedication;
    return caption;
}

Recording withRealDuration(const Recording &recording, const QString &wavPath) {
    qint64 length = 0;
    QFile file(wavPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (const std::optional<WavInfo> info = WavUtil::readHeader(bytes))
            length = info->durationMs();
    }
    Recording copy = recording;
    copy.filePath = wavPath;
    if (length > 0 && recording.durationMs == 0) {
        RecordingStore::instance().setDuration(recording.id, length);
        copy.durationMs = length;
    }
    return copy;
}

QCoro::Task<std::optional<Recording>> studioReady(QWidget *card, Recording recording) {
    if (recording.filePath.toLower().endsWith(QLatin1String(".wav"))) {
        if (recording.durationMs != 0)
            co_return recording;
        co_return withRealDuration(recording, recording.filePath);
    }
    QPointer<QWidget> alive(card);
    QPointer<QWidget> dialog = card ? showPreparing(card) : nullptr;
    std::optional<QString> wav;
    try {
        QFuture<std::optional<QString>> decoding = AudioDecodeNative::instance().toWav(recording.filePath);
        wav = co_await decoding;
    } catch (...) {
        wav.reset();
    }
    if (dialog)
        dialog->deleteLater();
    if (!wav) {
        if (alive)
            showSnackBar(alive, l10n::tr(QStringLiteral("تعذّر تجهيز الملف للاستوديو."),
                                         QStringLiteral("Could not prepare the file for the studio.")));
        co_return std::nullopt;
    }
    co_return withRealDuration(recording, *wav);
}

QCoro::Task<> share(QWidget *card, Recording recording) {
    const QString caption = shareCaption(recording);
    if (!QFileInfo(recording.filePath).isFile()) {
        showSnackBar(card, missingText());
        co_return;
    }
    // No share sheet on this platform: the file goes on the clipboard (as a
    // file and as its path under the caption) and can be saved where wanted.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QFileInfo(recording.filePath).absoluteFilePath())});
    mime->setText(caption + u'\n' + QFileInfo(recording.filePath).absoluteFilePath());
    QGuiApplication::clipboard()->setMimeData(mime);
    co_await saveCopy(card, recording);
}

QCoro::Task<> saveCopy(QWidget *card, Recording recording) {
    QPointer<QWidget> alive(card);
    if (!QFileInfo(recording.filePath).isFile()) {
        showSnackBar(card, missingText());
        co_return;
    }
    const QString extension = extensionOf(recording.filePath);
    QString chosen;
    try {
        chosen = dialogs().saveFile(
            card, l10n::tr(QStringLiteral("حفظ التلاوة"), QStringLiteral("Save recitation")),
            suggestedFileName(recording));
    } catch (...) {
        chosen.clear();
    }
    if (chosen.isEmpty())
        co_return;
    const QString target = withExtension(chosen, extension);
    bool ok = false;
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(recording.filePath).absoluteFilePath()) {
        ok = true;
    } else {
        const bool replace = co_await confirmReplace(card, target);
        if (!replace || !alive)
            co_return;
        // Written whole or not at all: a file the user chose to replace
        // stays as it was when the copy fails.
        ok = WholeFileWriter::copy(recording.filePath, target);
    }
    if (alive)
        showSnackBar(alive,
                     ok ? l10n::tr(QStringLiteral("تم حفظ التلاوة."), QStringLiteral("Recitation saved."))
                        : l10n::tr(QStringLiteral("تعذّر الحفظ."), QStringLiteral("Could not save.")));
}

QCoro::Task<bool> confirmReplace(QWidget *context, QString target) {
    if (!QFileInfo::exists(target))
        co_return true;
    const QString name = QFileInfo(target).fileName();
    ModalOverlay *alert = makeConfirm(
        context, l10n::tr(QStringLiteral("استبدال الملف؟"), QStringLiteral("Replace the file?")),
        l10n::tr(QStringLiteral("يوجد ملف باسم «%1» في هذا المجلد. هل تريد استبداله؟").arg(name),
                 QStringLiteral("A file named \u201C%1\u201D already exists in this folder. Replace it?")
                     .arg(name)),
        l10n::tr(QStringLiteral("استبدال"), QStringLiteral("Replace")));
    alert->setObjectName(QStringLiteral("replaceDialog"));
    co_return co_await alert->exec();
}

QCoro::Task<std::optional<QString>> askText(QWidget *context, QString title, QString initial, QString hint) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("textDialog"));
    overlay->card()->setLayoutDirection(Qt::RightToLeft);
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    Kit::setTextStyle(titleLabel, Kit::TextStyle::Headline);
    auto *field = new QLineEdit(initial);
    field->setObjectName(QStringLiteral("dialogField"));
    field->setPlaceholderText(hint);
    field->setLayoutDirection(Qt::RightToLeft);
    field->setMinimumWidth(300);
    Kit::setTextStyle(field, Kit::TextStyle::Subtitle);
    auto *cancel = new QPushButton(l10n::tr(QStringLiteral("إلغاء"), QStringLiteral("Cancel")));
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    cancel->setProperty("variant", "text");
    auto *save = new QPushButton(l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Save")));
    save->setObjectName(QStringLiteral("dialogSave"));
    save->setProperty("variant", "filled");
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(false); });
    QObject::connect(save, &QPushButton::clicked, overlay, [overlay, field, result] {
        *result = field->text();
        overlay->close(true);
    });
    QObject::connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(save);
    overlay->cardLayout()->addWidget(titleLabel);
    overlay->cardLayout()->addWidget(field);
    overlay->cardLayout()->addLayout(actions);
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    const bool saved = co_await overlay->exec();
    co_return saved ? *result : std::nullopt;
}

QCoro::Task<> rename(QWidget *card, Recording recording) {
    const std::optional<QString> text = co_await askText(
        card, l10n::tr(QStringLiteral("إعادة تسمية"), QStringLiteral("Rename")), recording.title,
        l10n::tr(QStringLiteral("اسم التسجيل"), QStringLiteral("Recording name")));
    if (text && !text->trimmed().isEmpty())
        RecordingStore::instance().rename(recording.id, *text);
}

QCoro::Task<> dedicate(QWidget *card, Recording recording) {
    const std::optional<QString> text = co_await askText(
        card, l10n::tr(QStringLiteral("إهداء التلاوة"), QStringLiteral("Dedicate recitation")),
        recording.dedication,
        l10n::tr(QStringLiteral("لروح والدي… / صدقة جارية"),
                 QStringLiteral("To the soul of… / ongoing charity")));
    if (text)
        RecordingStore::instance().setDedication(recording.id, *text);
}

QCoro::Task<> remove(QWidget *card, Recording recording) {
    ModalOverlay *alert =
        makeConfirm(card, l10n::tr(QStringLiteral("حذف التسجيل"), QStringLiteral("Delete recording")),
                    l10n::tr(QStringLiteral("هل تريد حذف هذا التسجيل نهائيًا؟"),
                             QStringLiteral("Do you want to permanently delete this recording?")),
                    l10n::tr(QStringLiteral("حذف"), QStringLiteral("Delete")));
    alert->setObjectName(QStringLiteral("deleteDialog"));
    const bool confirmed = co_await alert->exec();
    if (!confirmed)
        co_return;
    // The player must let go of the file before it is deleted.
    RecordingPlayer &player = RecordingPlayer::instance();
    if (player.isActive(recording.id))
        player.stop();
    RecordingStore::instance().remove(recording.id);
}

QCoro::Task<> onMenu(QWidget *card, Recording recording, QString key) {
    QPointer<QWidget> alive(card);
    if (key == QLatin1String("share")) {
        co_await share(card, recording);
    } else if (key == QLatin1String("save")) {
        co_await saveCopy(card, recording);
    } else if (key == QLatin1String("dedicate")) {
        co_await dedicate(card, recording);
    } else if (key == QLatin1String("rename")) {
        co_await rename(card, recording);
    } else if (key == QLatin1String("delete")) {
        co_await remove(card, recording);
    } else if (key == QLatin1String("feedback")) {
        co_await showFeedbackSheet(card, recording);
    } else if (key == QLatin1String("video") || key == QLatin1String("bake") ||
               key == QLatin1String("trim")) {
        const std::optional<Recording> ready = co_await studioReady(card, recording);
        if (!ready || !alive)
            co_return;
        if (key == QLatin1String("video")) {
            co_await showVideoSheet(alive, *ready);
        } else if (key == QLatin1String("trim")) {
            co_await showTrimSheet(alive, *ready);
        } else if (studioOpener()) {
            co_await studioOpener()(alive, *ready, Kit::isDark(alive));
        } else {
            showSnackBar(alive, l10n::tr(UnavailablePage::arabicText(), UnavailablePage::englishText()));
        }
    }
}

} // namespace RecordingActions
