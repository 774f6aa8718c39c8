// The editor's provider: none until the real service set binds one.
#include "desktop/services/book/manage/chapter_editor.h"
#include "shared/core/services/inert_defaults.h"

namespace vn::bookmanage {

const services::Provider<std::shared_ptr<ChapterEditor>> chapterEditorProvider{
    "chapterEditorProvider", [](services::Ref&) { return std::shared_ptr<ChapterEditor>(); }};
VN_INERT_DEFAULT(chapterEditorProvider)

}  // namespace vn::bookmanage
