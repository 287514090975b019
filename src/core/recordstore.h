#pragma once
// The record store: a fixed number of slots, numbered from 1, that hold the
// decoded records in the order they arrived.
//
// The slots are a ring. Slot 1 is the record at the ring's origin; rolling the
// store moves the origin on by one, so the oldest record leaves, every other
// record moves down one slot and the last slot is free for the newest one,
// without moving any record in memory. A load writes from slot 1 wherever the
// origin stands, so the slots above its records keep the earlier ones, in the
// slots where they were.

#include "channeltable.h"

#include <cassert>
#include <cstddef>
#include <vector>

namespace orv {

class RecordStore {
  public:
    // A store of capacity slots; 0 gives none (a state that streams its
    // records to a sink).
    explicit RecordStore(std::size_t capacity = 0) : ring_(capacity) {}

    std::size_t Capacity() const { return ring_.size(); }

    // Slot 1..Capacity().
    TelemetryRecord& operator[](std::size_t slot) { return ring_[Index(slot)]; }
    const TelemetryRecord& operator[](std::size_t slot) const { return ring_[Index(slot)]; }

    // The oldest record leaves: slot n + 1 becomes slot n, and the last slot
    // holds what slot 1 held, ready to be overwritten.
    void Roll() {
        if (++origin_ == ring_.size()) origin_ = 0;
    }

  private:
    std::size_t Index(std::size_t slot) const {
        assert(slot >= 1 && slot <= ring_.size());
        std::size_t i = origin_ + slot - 1;
        if (i >= ring_.size()) i -= ring_.size();
        return i;
    }

    std::vector<TelemetryRecord> ring_;
    // Where slot 1 lies in ring_.
    std::size_t origin_ = 0;
};

} // namespace orv
