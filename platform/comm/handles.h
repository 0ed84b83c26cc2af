#pragma once
// The handle table of the comm calls: each open port and event is an object
// in memory reached through its handle. Each handle value carries its slot's
// generation, so a closed handle stays invalid after the slot is reused.

#include "platform/comm/types.h"

#include <memory>

namespace comm {

// OVERLAPPED::Internal of an operation that is still going on.
constexpr uintptr_t kPending = 0x103;

class KernelObject {
public:
    enum class Kind { Event, Port };
    explicit KernelObject(Kind kind) : kind(kind) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    // Runs once, when the object's handle is closed; users that still hold the
    // object find it closed.
    virtual void close() {}

    const Kind kind;
};

HANDLE addHandle(std::shared_ptr<KernelObject> object);
// The object of an open handle; null for 0, INVALID_HANDLE_VALUE, a closed or
// a made-up handle.
std::shared_ptr<KernelObject> findHandle(HANDLE handle);
// Takes the object out of the table; null when the handle was not open.
std::shared_ptr<KernelObject> removeHandle(HANDLE handle);

template <class T> std::shared_ptr<T> findAs(HANDLE handle) {
    std::shared_ptr<KernelObject> object = findHandle(handle);
    if (!object || object->kind != T::kKind) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

} // namespace comm
