#include "platform/comm/handles.h"

#include <mutex>
#include <vector>

namespace comm {
namespace {

// Slot index in the low 20 bits (above the two bits every handle leaves 0),
// the slot's generation in the 40 bits above them: at a million handles a
// second a slot would take decades to give a value out again.
static_assert(sizeof(uintptr_t) == 8, "handles need 64 bits");
constexpr unsigned kIndexBits = 20;
constexpr uintptr_t kGenerationMask = (uintptr_t(1) << 40) - 1;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;

struct Slot {
    std::shared_ptr<KernelObject> object;
    uintptr_t generation = 0;
};

struct Table {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
};

Table& table() {
    static Table t;
    return t;
}

HANDLE makeHandle(uint32_t index, uintptr_t generation) {
    return reinterpret_cast<HANDLE>(((generation << kIndexBits) | (index + 1)) << 2);
}

// The slot of a handle, or null when the handle is not the slot's current one.
Slot* slotOf(Table& t, HANDLE handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value & 3) return nullptr;
    const uintptr_t index = ((value >> 2) & kIndexMask);
    if (index == 0 || index > t.slots.size()) return nullptr;
    Slot& slot = t.slots[index - 1];
    if (!slot.object || makeHandle(uint32_t(index - 1), slot.generation) != handle) return nullptr;
    return &slot;
}

} // namespace

HANDLE addHandle(std::shared_ptr<KernelObject> object) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        index = uint32_t(t.slots.size());
        t.slots.emplace_back();
    }
    Slot& slot = t.slots[index];
    // The top bits stay 0, so a handle never becomes INVALID_HANDLE_VALUE.
    slot.generation = (slot.generation + 1) & kGenerationMask;
    slot.object = std::move(object);
    return makeHandle(index, slot.generation);
}

std::shared_ptr<KernelObject> findHandle(HANDLE handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Slot* slot = slotOf(t, handle);
    return slot ? slot->object : nullptr;
}

std::shared_ptr<KernelObject> removeHandle(HANDLE handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Slot* slot = slotOf(t, handle);
    if (!slot) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(slot->object);
    slot->object.reset();
    t.freeSlots.push_back(uint32_t(slot - t.slots.data()));
    return object;
}

} // namespace comm
