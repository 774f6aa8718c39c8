// The real steps of transcribing again, over the application's job queue,
// player, books table, books folder and caches.
#pragma once

#include "desktop/data/library/book_retranscriber.h"
#include "desktop/data/library/chapter_retranscriber.h"

namespace vn::services {
class Registry;
}

namespace vn::desktoplibrary {

BookRetranscriber realBookRetranscriber(services::Registry& registry);
// A new one for each call of the tools.
ChapterRetranscriber realChapterRetranscriber(services::Registry& registry);

}  // namespace vn::desktoplibrary
