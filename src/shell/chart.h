#pragma once
// The chart of the main window: the chart control MSChart1, the key-press
// tracker for Shift and the right mouse button, and the chart step that draws
// the single chart of a channel or the group chart of its group.

#include "programstate.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <limits>
#include <vector>

class QPainter;

namespace orv {

// Rows x series of numbers handed to the chart in one piece. Row-major;
// NoValue marks an empty cell (nothing is drawn for it).
struct ChartGrid {
    static constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

    ChartGrid() = default;
    ChartGrid(int rows, int series)
        : Rows(rows), Series(series),
          Cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(series), NoValue) {}
    // 0-based row and series.
    double& At(int row, int series) {
        return Cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(Series) +
                     static_cast<std::size_t>(series)];
    }
    double At(int row, int series) const {
        return Cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(Series) +
                     static_cast<std::size_t>(series)];
    }

    int Rows = 0;
    int Series = 0;
    std::vector<double> Cells;
};

enum class ChartType { Bar2d, Line2d };

// Where the legend stands. The charts of this program always use Bottom (5).
enum class LegendPlace {
    Top = 0,
    TopLeft = 1,
    TopRight = 2,
    Left = 3,
    Right = 4,
    Bottom = 5,
    BottomLeft = 6,
    BottomRight = 7
};

// The chart control: keeps every setting until it is set again. Series and
// rows are numbered from 1, as the charts number them.
//
// Pen widths are in the control's units; one unit is a tenth of a pixel, the
// same for bar outlines and lines: the line of width 30 is 3 pixels wide and
// the bar outline of width 1 tints the bar's edge pixels by a tenth.
//
// Colours before any are set: series 1, 2, 3 start in the group colours
// (steel blue, forest green, maroon) and further series in a fixed palette.
class MSChart1 : public QWidget {
    Q_OBJECT
  public:
    static constexpr double PenPixelsPerUnit = 0.1;

    explicit MSChart1(QWidget* parent = nullptr);

    // The control's operations.
    void SetRowCount(int rows);
    void SetSeriesCount(int series);
    void SetLegendPlacement(LegendPlace place);
    void SetLegendText(int series, const QString& text);
    void SetCategorySpacingAuto();
    // One label every perLabel categories, one tick mark every perTick.
    void SetCategorySpacing(int perLabel, int perTick);
    void SetSeriesColor(int series, QColor color);
    void SetChartType(ChartType type);
    void SetPenWidth(int series, int width);
    // Takes the grid whole; its size becomes the row and series count.
    void SetData(ChartGrid grid);
    void SetRowLabel(int row, const QString& label);

    // What is set, for the window and for tests.
    int RowCount() const { return rows_; }
    int SeriesCount() const { return series_; }
    LegendPlace LegendPlacement() const { return legendPlace_; }
    QString LegendText(int series) const;
    bool CategorySpacingAuto() const { return spacingAuto_; }
    int CategoriesPerLabel() const { return perLabel_; }
    int CategoriesPerTick() const { return perTick_; }
    QColor SeriesColor(int series) const;
    ChartType Type() const { return type_; }
    int PenWidth(int series) const;
    // ChartGrid::NoValue for an empty cell or one outside the grid.
    double Value(int row, int series) const;
    QString RowLabel(int row) const;

    // Where the last paint put the plot and its value axis (for tests).
    QRect PlotArea() const { return lastPlot_; }
    double AxisMinimum() const { return lastAxisLo_; }
    double AxisMaximum() const { return lastAxisHi_; }
    // The row labels it drew, each as the box of its ink.
    const std::vector<QRectF>& LabelRects() const { return lastLabelRects_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Changed();
    void EnsureSeriesSettings(int series);
    void Paint(QPainter& p, const QRect& area);

    int rows_ = 0;
    int series_ = 1;
    LegendPlace legendPlace_ = LegendPlace::Bottom;
    bool legendPlaced_ = false;
    std::vector<QString> legendTexts_;
    bool spacingAuto_ = true;
    int perLabel_ = 1;
    int perTick_ = 1;
    std::vector<QColor> colors_;
    std::vector<int> penWidths_;
    ChartType type_ = ChartType::Bar2d;
    ChartGrid grid_;
    std::vector<QString> rowLabels_;

    bool repaintPending_ = false;
    QRect lastPlot_;
    double lastAxisLo_ = 0;
    double lastAxisHi_ = 1;
    std::vector<QRectF> lastLabelRects_;
};

// Tracks Shift and the right mouse button from an application-wide event
// filter: each query reports "down now and pressed since the previous query"
// and clears the press mark.
class KeyPressTracker : public QObject {
    Q_OBJECT
  public:
    explicit KeyPressTracker(QObject* parent = nullptr);
    bool ShiftNewlyPressed();
    bool RightButtonNewlyPressed();
    // A right-click on a channel counts as a newly pressed right button.
    void NoteRightClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetShift(bool down);
    void SetRight(bool down);

    bool shiftDown_ = false;
    bool shiftPressed_ = false;
    bool rightDown_ = false;
    bool rightPressed_ = false;
    bool rightClickNoted_ = false;
};

// What a chart needs from the window.
class ChartHost {
  public:
    virtual ~ChartHost() = default;
    virtual bool BarsChecked() const = 0;               // Check1
    virtual QString OptionCaption(int index) const = 0; // caption of Option1(index)
    virtual void ShowRecord(int n) = 0;
};

class Charts {
  public:
    Charts(MSChart1& chart, KeyPressTracker& keys, const ProgramState& state, ChartHost& host);

    // Last step of Option1_Click: queries Shift, then the right button, and
    // draws the single chart or the group chart.
    void ChartStep(int index);
    void DrawChart(int channel);
    void DrawChartPair(int first, int second);
    void DrawChartTriple(int first, int second, int third);
    // Check1 toggled: the single chart of the selected channel, no key query.
    void Check1_Click();

    // The series colours of the group charts.
    static constexpr QRgb GroupColors[3] = {qRgb(70, 130, 180), qRgb(34, 139, 34),
                                            qRgb(176, 48, 96)};
    // Categories per label and per tick for row count R above 100:
    // R / 50 rounded half to even. 0 means automatic (R <= 100).
    static int CategorySpacingFor(int rows);
    // Label of a row: the time of day in the reception time, as that text
    // writes it. That is characters 12 to 19 where they hold hh:mm:ss (a
    // 10-character date and a blank before them); otherwise the first time
    // of day found in the text, for the date forms of other regions. An AM/PM
    // marker right after the time is part of the label. A text without a
    // time of day gives characters 12 to 19, whatever they hold.
    static QString RowLabelOf(const std::string& rxTime);
    // The group chart of a clicked index: 0, 2 or 3 channels, lowest first.
    struct Group {
        int Count = 0;
        int Channels[3] = {0, 0, 0};
    };
    static Group GroupOf(int index);

  private:
    int Rows() const;
    void SetCategoryAxis(int rows);
    void HandOverGrid(int rows, const int* channels, int count);
    void SetRowLabels(int rows);
    void DrawGroup(const int* channels, int count);

    MSChart1& chart_;
    KeyPressTracker& keys_;
    const ProgramState& state_;
    ChartHost& host_;
};

} // namespace orv
