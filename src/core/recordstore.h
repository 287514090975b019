#pragma once
// The record store: a fixed number of slots, numbered from 1, that hold the
// decoded records in the order they arrived, and the rule for a full store.
//
// The slots are a ring. Slot 1 is the record at the ring's origin; rolling the
// store moves the origin on by one, so the oldest record leaves, every other
// record moves down one slot and the last slot is free for the newest one,
// without moving any record in memory. A load writes from slot 1 wherever the
// origin stands, so the slots above its records keep the earlier ones, in the
// slots where they were.

#include "channeltable.h"

#include <cassert>
#include <cstdint>
#include <vector>

namespace orv {

class RecordStore {
  public:
    // A store of capacity slots; 0 gives none (a state that streams its
    // records to a sink).
    explicit RecordStore(int capacity = 0) : ring_(capacity) {}

    int Capacity() const { return static_cast<int>(ring_.size()); }
    // The records stored since the store was made or cleared, in slots
    // 1..Count(); never more than Capacity().
    int Count() const { return count_; }
    bool Full() const { return count_ == Capacity(); }

    // Makes room for the next record and returns its slot, which is Count()
    // afterwards: the slot after the newest record. With the store full, a
    // record that rolls (a live beacon) takes the last slot and the oldest
    // record leaves; any other (a frame from a file) is refused: nothing
    // changes and the result is 0.
    int Append(bool rolls) {
        if (!Full()) return ++count_;
        if (!rolls || count_ == 0) return 0;
        Roll();
        return count_;
    }

    // Count() back to 0, as before a load: the next record goes to slot 1.
    // The records stay in their slots until they are written over.
    void Clear() { count_ = 0; }

    // How many times the store has rolled since it was made: each roll moved
    // every record down one slot.
    std::uint64_t Rolls() const { return rolls_; }

    // Slot 1..Capacity(), whether it holds a record of the count or not.
    TelemetryRecord& operator[](int slot) { return ring_[Index(slot)]; }
    const TelemetryRecord& operator[](int slot) const { return ring_[Index(slot)]; }

  private:
    // The oldest record leaves: slot n + 1 becomes slot n, and the last slot
    // holds what slot 1 held, ready to be overwritten.
    void Roll() {
        if (++origin_ == ring_.size()) origin_ = 0;
        ++rolls_;
    }

    std::size_t Index(int slot) const {
        assert(slot >= 1 && slot <= Capacity());
        std::size_t i = origin_ + slot - 1;
        if (i >= ring_.size()) i -= ring_.size();
        return i;
    }

    std::vector<TelemetryRecord> ring_;
    // Where slot 1 lies in ring_.
    std::size_t origin_ = 0;
    int count_ = 0;
    std::uint64_t rolls_ = 0;
};

} // namespace orv
