#include "quran/presentation/controllers/controller_registry.h"

void SurafolioController::update(const QStringList &ids) {
    if (ids.isEmpty()) {
        emit updated(QString());
        return;
    }
    for (const QString &id : ids)
        emit updated(id);
}

ControllerRegistry &ControllerRegistry::instance() {
    static ControllerRegistry registry;
    return registry;
}

void ControllerRegistry::removeKey(std::type_index key) {
    m_factories.erase(key);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    std::unique_ptr<SurafolioController> controller = std::move(it->second);
    m_entries.erase(it);
    controller->onClose();
}

void ControllerRegistry::clear() {
    m_factories.clear();
    // Close outside the map: a closing controller may look others up.
    auto entries = std::move(m_entries);
    m_entries.clear();
    for (auto &entry : entries)
        entry.second->onClose();
}
