// The book services' real bindings.
#include "desktop/services/book/book_overrides.h"

#include "desktop/services/book/add_chapters/add_chapters_controller.h"
#include "desktop/services/book/add_chapters/chapter_appender.h"
#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/services/book/manage/db_chapter_editor.h"
#include "desktop/services/book/manage/live_phone_job_check.h"

namespace vn::bookservice {

std::vector<services::Override> realOverrides() {
  return {
      addchapters::chapterAppenderProvider.overrideWith([](services::Ref& ref) {
        return addchapters::buildChapterAppender(ref.registry(), bookmanage::livePhoneJobCheck(ref.registry()));
      }),
      bookmanage::chapterEditorProvider.overrideWith([](services::Ref& ref) {
        return bookmanage::buildChapterEditor(ref.registry(), bookmanage::livePhoneJobCheck(ref.registry()));
      }),
  };
}

}  // namespace vn::bookservice
