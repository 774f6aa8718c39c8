// The book services' real bindings.
#include "desktop/services/book/book_overrides.h"

#include "desktop/services/book/add_chapters/add_chapters_controller.h"
#include "desktop/services/book/add_chapters/chapter_appender.h"
#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/services/book/manage/db_chapter_editor.h"

namespace vn::bookservice {

std::vector<services::Override> realOverrides(PhoneJobLiveOf phoneJobLive) {
  return {
      addchapters::chapterAppenderProvider.overrideWith([phoneJobLive](services::Ref& ref) {
        return addchapters::buildChapterAppender(ref.registry(), phoneJobLive(ref.registry()));
      }),
      bookmanage::chapterEditorProvider.overrideWith([phoneJobLive](services::Ref& ref) {
        return bookmanage::buildChapterEditor(ref.registry(), phoneJobLive(ref.registry()));
      }),
  };
}

}  // namespace vn::bookservice
