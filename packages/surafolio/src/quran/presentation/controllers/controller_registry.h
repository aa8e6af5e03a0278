#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <typeindex>

// Base of the package's controllers: a life cycle (onInit when registered,
// onClose when removed) and named update channels. A view connects to
// updated() and rebuilds when the channel is one of its own; an update
// without ids arrives as the empty channel.
class SurafolioController : public QObject {
    Q_OBJECT
public:
    explicit SurafolioController(QObject *parent = nullptr) : QObject(parent) {}

    virtual void onInit() {}
    virtual void onClose() { m_closed = true; }
    bool isClosed() const { return m_closed; }

    // Rebuilds the views registered under any of the ids, or the views
    // registered without an id when ids is empty.
    void update(const QStringList &ids = {});

signals:
    void updated(const QString &channel);

private:
    bool m_closed = false;
};

// The one process-wide, type-keyed registry of controllers. Nothing else in
// the package is global; tests clear it between cases.
class ControllerRegistry {
public:
    static ControllerRegistry &instance();

    // The registered controller of type T (or, when none is registered under
    // T itself, the first registered one that is a T, so ports find their
    // implementation). Creates a lazily registered T. nullptr when absent.
    template <class T> T *find() {
        if (T *found = peek<T>())
            return found;
        auto lazy = m_factories.find(std::type_index(typeid(T)));
        if (lazy == m_factories.end())
            return nullptr;
        auto factory = lazy->second;
        m_factories.erase(lazy);
        return put<T>(std::unique_ptr<T>(static_cast<T *>(factory().release())));
    }

    // Like find, but never creates a lazily registered controller.
    template <class T> T *peek() const {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it != m_entries.end())
            return dynamic_cast<T *>(it->second.get());
        for (const auto &entry : m_entries)
            if (auto *match = dynamic_cast<T *>(entry.second.get()))
                return match;
        return nullptr;
    }

    template <class T> bool isRegistered() const {
        return peek<T>() != nullptr || m_factories.count(std::type_index(typeid(T))) > 0;
    }

    // Registers the controller (replacing none: an existing T is kept and the
    // new one dropped) and runs its onInit.
    template <class T> T *put(std::unique_ptr<T> controller) {
        const std::type_index key(typeid(T));
        if (auto existing = m_entries.find(key); existing != m_entries.end())
            return static_cast<T *>(existing->second.get());
        T *raw = controller.get();
        m_entries.emplace(key, std::unique_ptr<SurafolioController>(controller.release()));
        raw->onInit();
        return raw;
    }

    // The registered T, or a new one made with make() and registered.
    template <class T> T *findOrPut(const std::function<std::unique_ptr<T>()> &make = [] {
        return std::make_unique<T>();
    }) {
        if (T *found = find<T>())
            return found;
        return put<T>(make());
    }

    // Registers a factory run on the first find of T.
    template <class T> void lazyPut(std::function<std::unique_ptr<T>()> make) {
        if (peek<T>())
            return;
        m_factories[std::type_index(typeid(T))] = [make = std::move(make)] {
            return std::unique_ptr<SurafolioController>(make().release());
        };
    }

    // Closes and removes the controller of type T.
    template <class T> void remove() { removeKey(std::type_index(typeid(T))); }

    // Closes and removes every controller and forgets every factory.
    void clear();

private:
    void removeKey(std::type_index key);

    std::map<std::type_index, std::unique_ptr<SurafolioController>> m_entries;
    std::map<std::type_index, std::function<std::unique_ptr<SurafolioController>()>> m_factories;
};
