#pragma once
// The groups of two or three related channels that are charted together, by
// name, each with its channels lowest first.

#include "channeltable.h"

#include <array>

namespace orv {

struct ChannelGroup {
    const char* Name;
    int Count;
    int Channels[3];
};

// clang-format off
inline constexpr std::array<ChannelGroup, 7> ChannelGroups{{
    {"Solar Panel Currents", 3, {0, 1, 2}},
    {"Channel Currents",     3, {4, 5, 6}},
    {"Battery Temperatures", 3, {8, 9, 10}},
    {"Voltages",             2, {29, 45, -1}},
    {"UHF Temperatures",     2, {34, 35, -1}},
    {"RSSI",                 2, {36, 37, -1}},
    {"RF Power",             2, {38, 39, -1}},
}};
// clang-format on

// The group a channel belongs to, or null.
inline const ChannelGroup* GroupOfChannel(int channel) {
    for (const ChannelGroup& g : ChannelGroups)
        for (int k = 0; k < g.Count; ++k)
            if (g.Channels[k] == channel) return &g;
    return nullptr;
}

} // namespace orv
