#pragma once
// The multi-select file-open dialog of the two open commands, behind a small
// interface so tests can choose files or cancel.

#include <QString>
#include <QStringList>

class QWidget;

namespace orv {

struct OpenDialogResult {
    enum class Outcome {
        Files,     // Paths holds the full paths of the chosen files
        Cancelled, // the user cancelled
        TooMany,   // the selection did not fit the dialog's buffer
        Failed,    // any other failure
    };
    Outcome Result = Outcome::Cancelled;
    QStringList Paths;
};

class OpenFileDialog {
  public:
    virtual ~OpenFileDialog() = default;
    // filters: "Name (*.ext)" entries, the first one selected.
    virtual OpenDialogResult Open(QWidget* parent, const QStringList& filters) = 0;
};

// The toolkit's own dialog (multiple selection, no limit on the selection).
class QtOpenFileDialog : public OpenFileDialog {
  public:
    OpenDialogResult Open(QWidget* parent, const QStringList& filters) override;
};

} // namespace orv
