/*
 * Reduces a picture to a palette image of at most 256 colours. It counts the pixels of each opaque
 * RGB colour and sorts the distinct colours by value. Median cut then keeps every box as a
 * contiguous range of that one vector, reordering only the range it splits. Each box becomes one
 * palette entry through BoxColour, every distinct colour maps to its box's index, and a last pass
 * writes that index for each pixel.
 */
#include "colourreduction.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <vector>

namespace orv {

namespace {

// One distinct colour and the number of pixels that have it.
struct ColourCount {
    QRgb Colour;
    qint64 Count;
};

// colours[Begin, End): Widest is the channel (0 red, 1 green, 2 blue) of the
// largest spread Range; Range 0 means a single colour.
struct ColourBox {
    std::size_t Begin;
    std::size_t End;
    int Widest;
    int Range;
};

int ChannelOf(QRgb colour, int channel) {
    return channel == 0 ? qRed(colour) : channel == 1 ? qGreen(colour) : qBlue(colour);
}

// Only a strictly larger spread replaces the current one, so ties keep the lower channel: red
// 10..200 and green 0..190 both spread 190, and Widest stays 0.
ColourBox MakeBox(const std::vector<ColourCount>& colours, std::size_t begin, std::size_t end) {
    int low[3] = {255, 255, 255};
    int high[3] = {0, 0, 0};
    for (std::size_t i = begin; i < end; ++i)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], ChannelOf(colours[i].Colour, c));
            high[c] = std::max(high[c], ChannelOf(colours[i].Colour, c));
        }
    ColourBox box{begin, end, 0, 0};
    for (int c = 0; c < 3; ++c)
        if (high[c] - low[c] > box.Range) {
            box.Range = high[c] - low[c];
            box.Widest = c;
        }
    return box;
}

// A box is shown in its most frequent colour when that covers at least half
// of its pixels (flat areas such as the window background keep their exact
// colour), otherwise in the mean of its pixels.
QRgb BoxColour(std::vector<ColourCount>::const_iterator first,
               std::vector<ColourCount>::const_iterator last) {
    qint64 total = 0;
    qint64 sum[3] = {0, 0, 0};
    auto most = first;
    for (auto it = first; it != last; ++it) {
        total += it->Count;
        for (int c = 0; c < 3; ++c) sum[c] += ChannelOf(it->Colour, c) * it->Count;
        if (it->Count > most->Count) most = it;
    }
    // The mode wins at half or more: counts 6, 3, 1 give 12 >= 10, so the exact colour of count 6;
    // counts 4, 3, 3 give 8 < 10, so the mean.
    if (most->Count * 2 >= total) return most->Colour;
    // Adding total / 2 before dividing rounds the weighted mean to the nearest integer.
    const auto mean = [&](int c) { return static_cast<int>((sum[c] + total / 2) / total); };
    return qRgb(mean(0), mean(1), mean(2));
}

} // namespace

QImage ToPalette256(const QImage& picture) {
    // Converting to RGB32 drops any transparency before the colours are counted.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return {};

    QHash<QRgb, qint64> histogram;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // The top byte is forced to 0xff so that equal colours share one histogram key.
        for (int x = 0; x < rgb.width(); ++x) ++histogram[line[x] | 0xff000000u];
    }
    std::vector<ColourCount> colours;
    colours.reserve(histogram.size());
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        colours.push_back({it.key(), it.value()});
    // Sorting by value fixes the order of the colours, whatever order the hash yields them in.
    std::sort(colours.begin(), colours.end(),
              [](const ColourCount& a, const ColourCount& b) { return a.Colour < b.Colour; });

    // Median cut: split the box of the widest spread at its weighted median
    // until there are 256 boxes or every box holds a single colour.
    std::vector<ColourBox> boxes{MakeBox(colours, 0, colours.size())};
    while (boxes.size() < 256) {
        const auto widest = std::max_element(
            boxes.begin(), boxes.end(),
            [](const ColourBox& a, const ColourBox& b) { return a.Range < b.Range; });
        // When even the widest box has Range 0, every box is a single colour and no split can
        // help.
        if (widest->Range == 0) break;
        const auto first = colours.begin() + static_cast<std::ptrdiff_t>(widest->Begin);
        const auto last = colours.begin() + static_cast<std::ptrdiff_t>(widest->End);
        const int channel = widest->Widest;
        std::sort(first, last, [channel](const ColourCount& a, const ColourCount& b) {
            const int ca = ChannelOf(a.Colour, channel);
            const int cb = ChannelOf(b.Colour, channel);
            // Equal channel values fall back to the whole colour, so the order within a box is
            // fixed.
            return ca != cb ? ca < cb : a.Colour < b.Colour;
        });
        qint64 total = 0;
        for (auto it = first; it != last; ++it) total += it->Count;
        // The split always leaves at least one colour on each side. Counts 1, 1, 8 never reach
        // half before the last colour, so split stays at End - 1: {1, 1} below, {8} above.
        std::size_t split = widest->End - 1;
        qint64 seen = 0;
        for (std::size_t i = widest->Begin; i + 1 < widest->End; ++i) {
            seen += colours[i].Count;
            if (seen * 2 >= total) {
                split = i + 1;
                break;
            }
        }
        // The upper box is made first because the next line overwrites widest, whose End it reads.
        const ColourBox upper = MakeBox(colours, split, widest->End);
        *widest = MakeBox(colours, widest->Begin, split);
        boxes.push_back(upper);
    }

    // No dithering, so flat areas stay flat.
    QList<QRgb> table;
    QHash<QRgb, uchar> index;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const auto first = colours.begin() + static_cast<std::ptrdiff_t>(boxes[k].Begin);
        const auto last = colours.begin() + static_cast<std::ptrdiff_t>(boxes[k].End);
        table.push_back(BoxColour(first, last));
        // At most 256 boxes, so k always fits the uchar index.
        for (auto it = first; it != last; ++it) index.insert(it->Colour, static_cast<uchar>(k));
    }

    QImage out(rgb.size(), QImage::Format_Indexed8);
    if (out.isNull()) return {};
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* target = out.scanLine(y);
        QRgb previous = 0;
        uchar previousIndex = 0;
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb colour = line[x] | 0xff000000u;
            // Neighbouring pixels of one colour reuse the last lookup; x == 0 forces a lookup at
            // each line's start.
            if (x == 0 || colour != previous) {
                previous = colour;
                previousIndex = index.value(colour);
            }
            target[x] = previousIndex;
        }
    }
    return out;
}

} // namespace orv
