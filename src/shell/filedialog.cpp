/*
 * Shows the toolkit's modal multi-select open dialog with the given filters, the first one
 * preselected, and maps its result to an OpenDialogResult; this implementation only ever yields
 * Files or Cancelled.
 */
#include "filedialog.h"

#include <QFileDialog>

namespace orv {

OpenDialogResult QtOpenFileDialog::Open(QWidget* parent, const QStringList& filters) {
    OpenDialogResult r;
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted) {
        r.Result = OpenDialogResult::Outcome::Cancelled;
        return r;
    }
    r.Paths = dialog.selectedFiles();
    // An accepted dialog with no selected path is reported as Cancelled, so Files always comes
    // with at least one path.
    r.Result =
        r.Paths.isEmpty() ? OpenDialogResult::Outcome::Cancelled : OpenDialogResult::Outcome::Files;
    return r;
}

} // namespace orv
