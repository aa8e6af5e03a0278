#include "features/admin/admin_content_screen.h"

#include "core/api/api_exception.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "features/admin/admin_lists.h"
#include "features/admin/admin_palette.h"
#include "widgets/admins_only_gate.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/elided_label.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/kit_style.h"
#include "widgets/list_screen.h"
#include "widgets/modal_overlay.h"
#include "widgets/shared_views.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const ContentType kTypes[] = {ContentType::quranAudio, ContentType::quranVideo, ContentType::video,
                              ContentType::other};
} // namespace

QString AdminScreen::title() {
    return l10n::tr(QStringLiteral("لوحة الإدارة"), QStringLiteral("Admin panel"));
}

QString AdminScreen::typeLabel(ContentType type) {
    // The same Arabic labels in both interface languages.
    switch (type) {
    case ContentType::quranAudio:
        return QStringLiteral("صوتيات القرآن");
    case ContentType::quranVideo:
        return QStringLiteral("مرئيات القرآن");
    case ContentType::video:
        return QStringLiteral("فيديوهات");
    case ContentType::other:
        break;
    }
    return QStringLiteral("أخرى");
}

AdminScreen::AdminScreen(AuthService &auth, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_service(auth.api()),
      m_list(
          this, [this](const ContentItem &item) { return card(item); },
          [](std::exception_ptr) {
              return l10n::tr(QStringLiteral("تعذّر تحميل المحتوى."),
                              QStringLiteral("Could not load content."));
          }) {
    setObjectName(QStringLiteral("adminLibrary"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    m_gate = new AdminsOnlyGate(
        this, l10n::tr(QStringLiteral("هذه اللوحة مخصّصة للمشرفين فقط. سجّل الدخول بحساب مشرف."),
                       QStringLiteral("This panel is for admins only. Sign in with an admin account.")));
    m_gate->setContent(
        m_list.makeBody(AdminLists::listLook(l10n::tr(QStringLiteral("لا يوجد محتوى. أضف أول عنصر."),
                                                      QStringLiteral("No content. Add your first item."))),
                        [this] { StartupRunner::detach(_load()); }));
    m_add = Kit::button(this, l10n::tr(QStringLiteral("إضافة محتوى"), QStringLiteral("Add content")));
    m_add->setObjectName(QStringLiteral("addContentButton"));
    m_add->setIcon(Fa::icon(Fa::Plus, AdminPalette::addGlyph(), 16));
    connect(m_add, &QPushButton::clicked, this, [this] { StartupRunner::detach(_openAddSheet()); });
    m_list.shown = [this] { showGate(); };
    connect(&m_auth, &AuthService::changed, this, [this] { m_list.show(); });
    StartupRunner::detach(_load());
}

bool AdminScreen::adminMode() const {
    return !m_auth.token().isEmpty() && m_auth.isAdmin();
}

void AdminScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    Kit::placeAtEnd(this, m_add);
}

QCoro::Task<> AdminScreen::_load() {
    return m_list.load(m_service.fetch());
}

QCoro::Task<> AdminScreen::_confirmDelete(ContentItem item) {
    QPointer<AdminScreen> self(this);
    const QString quoted = QLatin1Char('"') + item.title + QLatin1Char('"');
    ModalOverlay *alert = makeConfirm(
        this, l10n::tr(QStringLiteral("حذف المحتوى"), QStringLiteral("Delete content")),
        l10n::tr(QStringLiteral("هل تريد حذف ") + quoted +
                     QStringLiteral("؟ لا يمكن التراجع عن هذا الإجراء."),
                 QStringLiteral("Delete ") + quoted + QStringLiteral("? This action cannot be undone.")),
        l10n::tr(QStringLiteral("حذف"), QStringLiteral("Delete")));
    alert->setObjectName(QStringLiteral("deleteContentQuestion"));
    auto answer = alert->exec();
    const bool yes = co_await std::move(answer);
    if (!yes || !self)
        co_return;
    auto run = Kit::runChange(
        this, m_service.remove(item.id), [this] { return _load(); },
        [](std::exception_ptr) {
            return l10n::tr(QStringLiteral("تعذّر الحذف."), QStringLiteral("Could not delete."));
        });
    co_await std::move(run);
}

QCoro::Task<> AdminScreen::_openAddSheet() {
    QPointer<AdminScreen> self(this);
    auto sheet = AddContentSheet::open(this, m_service);
    const bool saved = co_await std::move(sheet);
    if (saved && self) {
        auto reload = _load();
        co_await std::move(reload);
    }
}

QWidget *AdminScreen::card(const ContentItem &item) {
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *card = Kit::card(nullptr, QStringLiteral("contentCard"));
    card->setProperty("contentId", item.id);
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(16, 10, 8, 10);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    auto *t = Kit::textLabel(item.title, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card);
    t->setObjectName(QStringLiteral("contentTitle"));
    v->addWidget(t);
    auto *sub = new ElidedLabel(typeLabel(item.type) + QStringLiteral(" · ") + item.url, card);
    sub->setObjectName(QStringLiteral("contentLine"));
    Kit::setTextStyle(sub, Kit::TextStyle::Caption);
    Kit::setTone(sub, Kit::Role::Muted);
    v->addWidget(sub);
    h->addLayout(v, 1);
    auto *del = new QPushButton(card);
    del->setObjectName(QStringLiteral("deleteButton"));
    del->setFlat(true);
    del->setCursor(Qt::PointingHandCursor);
    del->setIcon(Fa::icon(Fa::TrashOutline, c.error, 18));
    del->setToolTip(l10n::tr(QStringLiteral("حذف"), QStringLiteral("Delete")));
    connect(del, &QPushButton::clicked, this, [this, item] { StartupRunner::detach(_confirmDelete(item)); });
    h->addWidget(del);
    return card;
}

void AdminScreen::showGate() {
    const bool admin = adminMode();
    m_gate->show(admin);
    m_add->setVisible(admin);
    m_add->raise();
}

// The sheet.

QString AddContentSheet::linkError(const QString &trimmed, bool required) {
    if (trimmed.isEmpty())
        return required ? l10n::tr(QStringLiteral("الرابط مطلوب"), QStringLiteral("Link is required"))
                        : QString();
    // The library plays, opens and fetches https addresses only.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty())
        return {};
    return l10n::tr(QStringLiteral("رابط غير صالح"), QStringLiteral("Invalid link"));
}

AddContentSheet::AddContentSheet(ContentService &service, QWidget *parent)
    : QWidget(parent), m_service(service) {
    setObjectName(QStringLiteral("addContentSheet"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    const ColorScheme &c = Kit::theme(this).scheme;
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(6);
    v->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("إضافة محتوى"), QStringLiteral("Add content")),
                                Kit::TextStyle::Title, Kit::Role::OnSurface, this));
    v->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("النوع"), QStringLiteral("Type")),
                                Kit::TextStyle::BodyStrong, Kit::Role::Muted, this));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("typeChoice"));
    for (ContentType t : kTypes)
        m_type->addItem(AdminScreen::typeLabel(t));
    Kit::setTextStyle(m_type, Kit::TextStyle::Subtitle);
    v->addWidget(m_type);
    auto errorLabel = [&](const QString &name) {
        auto *l = Kit::textLabel({}, Kit::TextStyle::Caption, Kit::Role::Error, this);
        l->setObjectName(name);
        l->hide();
        v->addWidget(l);
        return l;
    };
    m_title = AdminLists::input(this, v, QStringLiteral("titleInput"),
                                l10n::tr(QStringLiteral("العنوان"), QStringLiteral("Title")));
    m_titleError = errorLabel(QStringLiteral("titleError"));
    m_url = AdminLists::input(this, v, QStringLiteral("urlInput"),
                              l10n::tr(QStringLiteral("الرابط (URL)"), QStringLiteral("Link (URL)")));
    m_url->setPlaceholderText(QStringLiteral("https://..."));
    Kit::markData(m_url); // an address, hinted in its own form
    m_urlError = errorLabel(QStringLiteral("urlError"));
    m_category = AdminLists::input(
        this, v, QStringLiteral("categoryInput"),
        l10n::tr(QStringLiteral("التصنيف (اختياري)"), QStringLiteral("Category (optional)")));
    m_category->setPlaceholderText(
        l10n::tr(QStringLiteral("مثال: تجويد، تفسير، أطفال"), QStringLiteral("e.g. Tajweed, Tafsir, Kids")));
    m_cover = AdminLists::input(
        this, v, QStringLiteral("coverInput"),
        l10n::tr(QStringLiteral("رابط صورة الغلاف (اختياري)"), QStringLiteral("Cover image URL (optional)")));
    m_cover->setPlaceholderText(QStringLiteral("https://..."));
    Kit::markData(m_cover);
    m_coverError = errorLabel(QStringLiteral("coverError"));
    m_reciter = AdminLists::input(this, v, QStringLiteral("reciterInput"),
                                  l10n::tr(QStringLiteral("القارئ / الوصف (اختياري)"),
                                           QStringLiteral("Reciter / description (optional)")));
    m_error = errorLabel(QStringLiteral("sheetError"));
    m_save = Kit::button(this, l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Save")));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setMinimumHeight(42);
    auto *ringBox = new QHBoxLayout(m_save);
    ringBox->setContentsMargins(0, 0, 0, 0);
    m_ring = new BusyIndicator(m_save);
    m_ring->setTone(Kit::Role::OnPrimary);
    m_ring->hide();
    ringBox->addWidget(m_ring, 0, Qt::AlignCenter);
    connect(m_save, &QPushButton::clicked, this, [this] { StartupRunner::detach(_submit()); });
    v->addSpacing(6);
    v->addWidget(m_save);
}

QCoro::Task<bool> AddContentSheet::open(QWidget *context, ContentService &service) {
    auto *overlay = new ModalOverlay(context);
    overlay->setObjectName(QStringLiteral("addContentOverlay"));
    auto *sheet = new AddContentSheet(service, overlay->card());
    overlay->card()->setMinimumWidth(std::min(520, context->window()->width() - 40));
    overlay->cardLayout()->addWidget(sheet);
    QObject::connect(sheet, &AddContentSheet::saved, overlay, [overlay] { overlay->close(true); });
    auto closed = overlay->exec();
    const bool result = co_await std::move(closed);
    co_return result;
}

QString AddContentSheet::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

void AddContentSheet::setBusy(bool busy) {
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_save->setText(busy ? QString() : l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Save")));
    m_ring->setVisible(busy);
}

QCoro::Task<> AddContentSheet::_submit() {
    if (m_busy)
        co_return;
    auto show = [](QLabel *label, const QString &text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    const QString title = m_title->text().trimmed(), url = m_url->text().trimmed(),
                  cover = m_cover->text().trimmed();
    show(m_titleError, title.isEmpty()
                           ? l10n::tr(QStringLiteral("العنوان مطلوب"), QStringLiteral("Title is required"))
                           : QString());
    show(m_urlError, linkError(url, true));
    show(m_coverError, linkError(cover, false));
    if (!m_titleError->isHidden() || !m_urlError->isHidden() || !m_coverError->isHidden())
        co_return;
    QPointer<AddContentSheet> self(this);
    setBusy(true);
    show(m_error, {});
    ContentService::NewItem item;
    item.type = kTypes[std::clamp(m_type->currentIndex(), 0, 3)];
    item.title = title;
    item.url = url;
    item.category = m_category->text().trimmed();
    item.reciter = m_reciter->text().trimmed();
    item.thumbnailUrl = cover;
    bool ok = false;
    std::exception_ptr failure;
    try {
        auto request = m_service.create(item);
        co_await std::move(request);
        ok = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (ok) {
        emit saved();
        co_return;
    }
    show(m_error, ApiException::connectionText(failure));
    setBusy(false);
}
