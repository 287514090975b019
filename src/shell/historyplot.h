#pragma once
// The plot of the history window: channels over a UTC time axis. Each pixel
// column shows the envelope of the samples that fall into it (a min/max
// pyramid per series), pauses longer than a pass gap break the lines, flags
// are steps; series of one unit share the left axis, a second unit gets the
// right one. The time axis, the value axes and the shapes come from the chart
// library's pure geometry (timeaxis.h, timeseries.h, chartgeometry.h).
//
// Wheel: zoom on time about the pointer; Ctrl+wheel: zoom the values; drag:
// pan; Shift+drag: zoom to the box; double click or Home: everything;
// Left/Right: step one sample. Pointing reads the nearest sample.

#include "chartgeometry.h"
#include "timeaxis.h"
#include "timeseries.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace orv {

// The samples of the plot: shared times (and beacon ids, -1 for none), one
// value vector per series.
struct PlotSamples {
    std::vector<std::int64_t> Times;
    std::vector<std::int64_t> Ids;
    std::vector<std::vector<double>> Values;
};

struct PlotSeries {
    QString Name;
    QString Unit;
    bool Stepped = false;
    QRgb Color = 0;
};

class HistoryPlot : public QWidget {
    Q_OBJECT
  public:
    explicit HistoryPlot(QWidget* parent = nullptr);

    // New samples; keepView: the time view stays (else everything shows).
    void SetSamples(std::shared_ptr<const PlotSamples> samples, std::vector<PlotSeries> series,
                    bool keepView);
    // The samples grew at the end (live): the view follows when it stood at
    // the right edge.
    void SamplesGrew(std::shared_ptr<const PlotSamples> samples);
    // The whole range the plot spans when it shows everything (unset: the
    // samples' own span).
    void SetFullRange(std::optional<TimeView> full);

    const TimeView& View() const { return view_; }
    void SetView(TimeView view);
    void ShowAll();
    const QRect& PlotRect() const { return plot_; }
    // The samples in view: [first, last).
    void SamplesInView(std::size_t& first, std::size_t& last) const;
    // The sample the readout stands on, or -1.
    std::int64_t Current() const { return current_; }
    // Reads the sample nearest x (as the pointer does); returns its index.
    std::int64_t PointAt(double x);
    // Reads sample i (or none for -1).
    void SetCurrent(std::int64_t i);
    const QString& ReadoutText() const { return readout_; }
    // The value-zoom factor of the left (0) and right (1) axis.
    double ValueZoom(int axis) const { return valueZoom_[axis]; }

    // The lines of the readout below its values: the station and reception
    // count of beacon id at utcMs, asked of the window.
    std::function<QString(std::int64_t id, std::int64_t utcMs)> BeaconLine;
    // Text of a value of series k.
    std::function<QString(int series, double value)> ValueText;

    // Paints the plot at its size (also for the pictures).
    void Render(QPainter& p, QSize size);

  signals:
    // A click on a sample: its beacon id and UTC time.
    void BeaconClicked(std::int64_t id, std::int64_t utcMs);
    void ViewChanged();

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void leaveEvent(QEvent*) override;

  private:
    struct Axis {
        bool Used = false;
        QString Unit;
        ValueAxis Scale;
        int LabelWidth = 0;
    };
    void Layout(QSize size);
    void BuildPyramids();
    TimeView DataSpan() const;
    void UpdateReadout();
    ChartLayout AxisLayout(int axis) const;

    std::shared_ptr<const PlotSamples> samples_;
    std::vector<PlotSeries> series_;
    std::vector<MinMaxPyramid> pyramids_;
    std::vector<int> axisOf_; // per series: 0 left, 1 right
    std::optional<TimeView> full_;
    TimeView view_;
    TimeView span_; // DataSpan() when the samples were last handed over
    double valueZoom_[2] = {1, 1};
    double valueCentre_[2] = {0, 0};
    Axis axes_[2];
    QRect plot_;
    TimeAxis timeAxis_;
    std::int64_t current_ = -1;
    QString readout_;
    // Dragging: where it started and the view then; a Shift drag is a box.
    std::optional<QPoint> pressAt_;
    TimeView pressView_;
    bool rubber_ = false;
    bool moved_ = false;
    QPoint dragTo_;
};

} // namespace orv
