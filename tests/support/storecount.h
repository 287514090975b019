#pragma once
// A store of n records, as n frames from files would leave it, without
// decoding any: the slots keep whatever they hold.

#include "recordstore.h"

namespace orv::test {

inline void SetStoreCount(RecordStore& store, int n) {
    store.Clear();
    for (int i = 0; i < n; ++i) store.Append(false);
}

} // namespace orv::test
