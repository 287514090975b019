// Saves a picture of the chart frame with the readout, after loading a KISS
// log: the group chart of the solar panel currents, zoomed in by some steps
// of the wheel, the mouse over one row.
//   chart-shot <out.png> <file.kss> [zoom steps] [row]
#include "filedialog.h"
#include "mainwindow.h"
#include "windowcommands.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <cstdio>

namespace {
class ChosenFile : public orv::OpenFileDialog {
  public:
    explicit ChosenFile(QString path) : path_(std::move(path)) {}
    orv::OpenDialogResult Open(QWidget*, const QStringList&) override {
        return {orv::OpenDialogResult::Outcome::Files, {path_}};
    }

  private:
    QString path_;
};
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("usage: chart-shot <out.png> <file.kss> [zoom steps] [row]\n", stderr);
        return 2;
    }
    const int steps = args.value(2, QStringLiteral("4")).toInt();
    const int row = args.value(3, QStringLiteral("100")).toInt();

    orv::MainWindow window;
    window.show();
    QApplication::processEvents();
    window.Commands().SetOpenFileDialog(
        std::make_unique<ChosenFile>(QFileInfo(args[1]).absoluteFilePath()));
    window.Commands().OpenKissFile();
    window.Charting().DrawChartTriple(0, 1, 2);
    auto* chart = window.findChild<orv::ChartWidget*>(QStringLiteral("MSChart1"));
    auto* frame = window.findChild<QWidget*>(QStringLiteral("Frame1"));
    if (!chart || !frame || chart->RowCount() < row) return 1;

    const QRect plot = chart->PlotArea();
    const double rowX = plot.left() + (row - 0.5) * plot.width() / chart->RowCount();
    chart->ZoomAt(rowX, steps);
    const int shown = chart->LastShownRow() - chart->FirstShownRow() + 1;
    const QRect zoomed = chart->PlotArea();
    const QPointF at(zoomed.left() + (row - chart->FirstShownRow() + 0.5) * zoomed.width() / shown,
                     zoomed.center().y());
    QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
    QApplication::processEvents();
    return frame->grab().save(args[0]) ? 0 : 1;
}
