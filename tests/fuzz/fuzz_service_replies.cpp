// The backend's replies as the community, du'a, funeral, contact, admin,
// content and profile clients read them, through the real client (status,
// character set and JSON decoding) with a network that answers at once.
// Input: one byte choosing the request, one choosing the status, then the
// reply body.
#include "core/admin/admin_service.h"
#include "core/admin/mini_admin_service.h"
#include "core/api/api_client.h"
#include "core/community/contact_service.h"
#include "core/community/dua_service.h"
#include "core/community/janazah_service.h"
#include "core/content/content_service.h"
#include "core/content/device_profile.h"
#include "core/device/device_identity.h"
#include "core/groups/circle_service.h"
#include "core/groups/group_khatma_service.h"
#include "core/khatma/khatma_service.h"
#include "preference_store.h"
#include "tests/fuzz/fuzz_support.h"

#include <QCoroTask>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace {

// A reply with its whole body.
class CannedReply : public QNetworkReply {
  public:
    CannedReply(const QNetworkRequest &request, QNetworkAccessManager::Operation op, int status,
                const QByteArray &body, QObject *parent)
        : QNetworkReply(parent), m_body(body) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));
        if (status >= 500)
            setError(InternalServerError, QStringLiteral("server error"));
        else if (status >= 400)
            setError(ProtocolInvalidOperationError, QStringLiteral("client error"));
        open(ReadOnly | Unbuffered);
        // It arrives on the next turn of the event loop, as a real reply does
        // (the client never meets a reply finished before it waits).
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFinished(true);
                emit readyRead();
                emit finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_pos + QIODevice::bytesAvailable(); }

  protected:
    qint64 readData(char *data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, m_body.size() - m_pos);
        memcpy(data, m_body.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }

  private:
    QByteArray m_body;
    qint64 m_pos = 0;
};

class CannedNetwork : public QNetworkAccessManager {
  public:
    int status = 200;
    QByteArray body;

  protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *) override {
        return new CannedReply(request, op, status, body, this);
    }
};

struct Clients {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath(QStringLiteral("prefs.sqlite"))};
    DeviceIdentity device{&prefs};
    ApiClient api;
    CannedNetwork *network = new CannedNetwork;
    DuaService duas{&api};
    JanazahService janazah{&api, &prefs, &device};
    ContactService contact{&api, &prefs};
    ContentService content{api};
    ProfileService profile{&api, &prefs, &device};
    AdminService admin{api};
    MiniAdminService mini{api};
    CircleService circles{&api, &prefs, &device};
    GroupKhatmaService groups{&api, &prefs, &device};
    KhatmaService khatma{&api, &prefs, &device};

    Clients() {
        prefs.setString(QStringLiteral("api_base_url"), QStringLiteral("https://backend.example"));
        device.load();
        api.setBaseUrl(QStringLiteral("https://backend.example"));
        api.setToken(QStringLiteral("token"));
        // A failed GET is tried again after this gap.
        api.setTimeouts(std::chrono::milliseconds(1000), std::chrono::milliseconds(0));
        api.setNetworkAccess(network);
    }
};

Clients *clients = nullptr;

// A refused reply (ApiException, ContentFormatError and the like) is caught
// inside the coroutine: waitFor does not come back from a task that throws.
template <typename T> QCoro::Task<> settle(QCoro::Task<T> task) {
    try {
        (void)co_await std::move(task);
    } catch (const std::exception &) {
    }
}

template <typename T> void run(QCoro::Task<T> task) {
    QCoro::waitFor(settle(std::move(task)));
}

const std::vector<std::function<void(Clients &)>> &requests() {
    static const std::vector<std::function<void(Clients &)>> all{
        [](Clients &c) { run(c.duas.fetchApproved()); },
        [](Clients &c) { run(c.duas.fetchFeatured()); },
        [](Clients &c) { run(c.duas.fetchDaily()); },
        [](Clients &c) { run(c.duas.ameen(7)); },
        [](Clients &c) { run(c.duas.fetchForModeration(QStringLiteral("pending"))); },
        [](Clients &c) { run(c.duas.moderate(7, QStringLiteral("approved"), true)); },
        [](Clients &c) { run(c.janazah.fetchList(QStringLiteral("مصر"))); },
        [](Clients &c) { run(c.janazah.fetchList(std::nullopt)); },
        [](Clients &c) { run(c.janazah.fetchDaily()); },
        [](Clients &c) { run(c.janazah.ameen(3)); },
        [](Clients &c) {
            JanazahDraft d{QStringLiteral("a"),          QStringLiteral("c"),   QStringLiteral("n"),
                           QStringLiteral("1"),          QStringLiteral("m"),   QString(),
                           QStringLiteral("2025-01-01"), QStringLiteral("asr"), std::nullopt};
            run(c.janazah.postJanazah(d));
        },
        [](Clients &c) { run(c.contact.fetchThreads()); },
        [](Clients &c) { run(c.contact.fetchThread(5)); },
        [](Clients &c) {
            run(c.contact.submit(QStringLiteral("dev"), QStringLiteral("ar"), QStringLiteral("m")));
        },
        [](Clients &c) { run(c.contact.adminThreads()); },
        [](Clients &c) { run(c.contact.adminThread(5)); },
        [](Clients &c) { run(c.content.fetch()); },
        [](Clients &c) {
            ContentService::NewItem item;
            item.title = QStringLiteral("t");
            item.url = QStringLiteral("https://media.example/a.mp3");
            run(c.content.create(item));
        },
        [](Clients &c) { run(c.profile.fetch()); },
        [](Clients &c) {
            ProfileService::Fields f;
            f.fullName = QStringLiteral("n");
            run(c.profile.save(f));
        },
        [](Clients &c) { run(c.admin.stats()); },
        [](Clients &c) { run(c.admin.crashes()); },
        [](Clients &c) { run(c.admin.reports(false)); },
        [](Clients &c) { run(c.admin.miniAdmins()); },
        [](Clients &c) { run(c.mini.emams()); },
        [](Clients &c) {
            MiniAdminService::EmamInput e;
            e.name = QStringLiteral("n");
            run(c.mini.createEmam(e));
        },
        [](Clients &c) { run(c.mini.janazahs(QStringLiteral("pending"))); },
        [](Clients &c) { run(c.circles.mine()); },
        [](Clients &c) { run(c.circles.leaderboard(2)); },
        [](Clients &c) { run(c.circles.create(QStringLiteral("c"))); },
        [](Clients &c) { run(c.circles.join(QStringLiteral("ABC123"))); },
        [](Clients &c) { run(c.groups.list()); },
        [](Clients &c) { run(c.groups.detail(4)); },
        [](Clients &c) { run(c.groups.create(QStringLiteral("d"))); },
        [](Clients &c) { run(c.groups.markDone(4, 2)); },
        [](Clients &c) { run(c.khatma.fetchWall()); },
        [](Clients &c) { run(c.khatma.fetchDaily()); },
        [](Clients &c) { run(c.khatma.ameen(9)); },
        [](Clients &c) { run(c.khatma.recordCompletion(2, QStringLiteral("n"), QStringLiteral("EG"))); },
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    clients = new Clients;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    static const int kStatuses[] = {200, 201, 204, 400, 401, 403, 404, 409, 422, 429, 500, 503};
    const auto &all = requests();
    clients->network->status = kStatuses[data[1] % std::size(kStatuses)];
    clients->network->body = QByteArray(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    all[data[0] % all.size()](*clients);
    // The finished replies go once they are handed back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
