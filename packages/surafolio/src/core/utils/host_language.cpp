#include "core/utils/host_language.h"

namespace {
std::function<bool()> &provider() {
    static std::function<bool()> p;
    return p;
}
} // namespace

namespace HostLanguage {

void setProvider(std::function<bool()> isArabic) {
    provider() = std::move(isArabic);
}

bool isArabic() {
    return !provider() || provider()();
}

} // namespace HostLanguage
