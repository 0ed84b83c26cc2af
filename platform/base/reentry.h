#pragma once
// How many of an object's own events are running, on the stack, right now.
// An event may lead to any code of the program, also to code that frees the
// object or something it owns. While one runs, such a thing is freed from
// the event loop instead, once every event has returned. GUI thread only.

#include <memory>

class QObject;

class ReentryCount {
public:
    ReentryCount() = default;
    ReentryCount(const ReentryCount&) = delete;
    ReentryCount& operator=(const ReentryCount&) = delete;

    // One event running, for as long as the scope lives. The count outlives
    // the object that holds it, so an event that freed that object still
    // ends safely.
    class Scope {
    public:
        explicit Scope(const ReentryCount& count) : depth_(count.depth_) { ++*depth_; }
        ~Scope() { --*depth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<int> depth_;
    };

    bool Inside() const { return *depth_ > 0; }
    // Frees object now, or from the event loop while an event runs.
    void Free(QObject* object) const;
    // As Free, and while an event runs the object leaves its parent first, so
    // that the parent, freed meanwhile, does not take it along.
    void FreeDetached(QObject* object) const;

private:
    std::shared_ptr<int> depth_ = std::make_shared<int>(0);
};
