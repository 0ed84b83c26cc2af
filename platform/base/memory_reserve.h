#pragma once
// Room kept back for the moment memory runs out. While memory lasts it costs
// only address space: its pages are never touched. When an allocation fails,
// it is given back before the user is told, so that what the user does next
// (read the box, save what is shown through the file dialog) finds room,
// whatever limits the memory: an address-space limit, a data limit, a commit
// limit.
//
// A store that peers can make grow without end (the terminal's lines) grows
// only while the reserve is held: once it has been given back, the store
// takes it again before it grows, and fails when it cannot, so it never
// eats into the room kept for the user.

#include <cstddef>

constexpr size_t MemoryReserveSize = size_t(64) << 20;

// Takes the reserve (again, once given back); true when it is held.
bool HoldMemoryReserve();
// Gives the reserve back: call when an allocation has failed, before
// anything else. Nothing when it is not held.
void ReleaseMemoryReserve();
bool MemoryReserveHeld();
// Given back since it was last held: memory ran out. Never true in a
// process that never took it.
bool MemoryReserveSpent();
// Before a large allocation of a store that must not eat into the room
// kept: the reserve taken back when it was spent. False when it could not
// be: the store must not grow.
bool MayGrowStore();
