#pragma once

#include "pages/text_page_source.h"

namespace surafolio::demo {

// The opening pages (Al-Fatiha and the start of Al-Baqarah), in their printed
// line breaks, for running the views without the data pack.
void loadSamplePages(TextPageSource &src);

} // namespace surafolio::demo
