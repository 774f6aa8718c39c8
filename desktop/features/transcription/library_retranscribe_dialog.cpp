// The library's form of the transcribe-again confirmation.
#include "desktop/features/transcription/library_retranscribe_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "desktop/features/library/library_copy.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"

namespace vn::transcription {

using libraryscreen::LibraryCopy;
using libraryscreen::LibraryDialogFrame;

RetranscribeDialog::RetranscribeDialog(int count, int withTranscript, QWidget* parent) : LibraryDialog(parent) {
  setObjectName(QStringLiteral("retranscribe-dialog"));
  // Type styles come from the parent when there is one, otherwise from the dialog itself.
  const auto type = desktoptheme::VnTypeContext::type(parent ? parent : this);
  // The body text takes withTranscript first and count second, the reverse of this constructor.
  // Both are ints, so a swap would compile and show the wrong numbers.
  auto* body = kit::makeStyledLabel(LibraryCopy::retranscribeBody(withTranscript, count), type.body());
  body->setWordWrap(true);
  auto* cancel = new kit::VnSecondaryButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("dialog-cancel"));
  cancel->setAction([this] { close(false); });
  auto* confirm = new kit::VnPrimaryButton(QStringLiteral("Transcribe again"));
  confirm->setObjectName(QStringLiteral("dialog-confirm"));
  // The answer passed to close() is the dialog's bool result. The action captures this dialog, so
  // it must not run after the dialog is gone.
  confirm->setAction([this] { close(true); });
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // With no margins on the layout, the frame fills the whole dialog.
  col->addWidget(new LibraryDialogFrame(LibraryCopy::retranscribeTitle(count), {body}, {cancel, confirm}, this));
}

}  // namespace vn::transcription
