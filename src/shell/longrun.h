#pragma once
// Settings for a program that runs for months.

namespace orv {

// Large blocks (the frame log's text) are given back to the system when freed.
// The C library otherwise raises the size from which it maps blocks of their
// own each time such a block is freed, and later ones land in the heap between
// small long-lived objects, where freed memory stays with the process and
// memory grows over a long run. Call once, at start.
void ReturnLargeBlocksWhenFreed();

} // namespace orv
