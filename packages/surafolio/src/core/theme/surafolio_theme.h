#pragma once

#include "core/theme/styles.h"

#include <QWidget>
#include <map>
#include <memory>
#include <typeindex>

namespace surafolio {

// Makes style records reachable from every view below it. A record is looked
// up as: the style passed to the view, else the nearest holder's, else the
// record's defaults. Dependants are told when a record is a different object
// (identity, not field equality).
class SurafolioTheme : public QWidget {
    Q_OBJECT
  public:
    explicit SurafolioTheme(QWidget *parent = nullptr);

    template <typename S> void set(std::shared_ptr<const S> record) {
        auto &slot = _records[std::type_index(typeid(S))];
        if (slot == record)
            return;
        slot = std::move(record);
        emit recordChanged(std::type_index(typeid(S)).name());
    }
    template <typename S> std::shared_ptr<const S> get() const {
        auto it = _records.find(std::type_index(typeid(S)));
        return it == _records.end() ? nullptr : std::static_pointer_cast<const S>(it->second);
    }

    // The nearest holder of S above `w` (w itself included), or none.
    template <typename S> static std::shared_ptr<const S> of(const QWidget *w) {
        for (const QWidget *p = w; p; p = p->parentWidget())
            if (auto *theme = qobject_cast<const SurafolioTheme *>(p))
                if (auto r = theme->get<S>())
                    return r;
        return nullptr;
    }

    // Fills every record of the screen from its defaults for `isDark`.
    void setDefaults(const StyleContext &ctx, bool isDark, std::shared_ptr<const AyahMenuStyle> ayahMenu = nullptr);

  signals:
    void recordChanged(const char *typeName);

  protected:
    void resizeEvent(QResizeEvent *) override;

  private:
    std::map<std::type_index, std::shared_ptr<const void>> _records;
};

// Lookup with fallback: the passed style, else the nearest holder's, else defaults.
template <typename S> S styleOf(const QWidget *w, bool isDark, const S *passed = nullptr) {
    if (passed)
        return *passed;
    if (auto r = SurafolioTheme::of<S>(w))
        return *r;
    return S::defaults(StyleContext::of(w), isDark);
}

} // namespace surafolio
