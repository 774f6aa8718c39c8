// The editor's provider: none until the real service set binds one.
#include "desktop/features/book/manage/chapter_editor.h"

namespace vn::bookmanage {

const services::Provider<std::shared_ptr<ChapterEditor>> chapterEditorProvider{
    "chapterEditorProvider", [](services::Ref&) { return std::shared_ptr<ChapterEditor>(); }};

}  // namespace vn::bookmanage
