#pragma once
// TThread: a thread object whose run (Execute) starts with Resume. Its
// Synchronize hands a call to the GUI thread and blocks until that thread has
// run it; WaitFor on the GUI thread keeps running such hand-offs while it
// waits, so a thread stopped in the middle of one can still finish.
// TThreadRef: what an owner keeps of a thread that may dispose of itself
// (FreeOnTerminate); it stays safe to use after the object is gone.
// TCriticalSection: a lock that the thread holding it may take again.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct ThreadControl;

class TThread {
public:
    // Made suspended: the run starts with Resume. (A base class cannot start
    // the run of an object whose own construction has not finished.)
    TThread();
    // Ends a run still going on (Terminate, then WaitFor) before the object goes.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the run of a thread made suspended; nothing once it has started.
    void Resume();
    // Asks the run to end: Terminated becomes true; the run looks at it.
    void Terminate();
    // Returns when the run has ended (at once if it never started or already
    // ended). See the top of this file for hand-offs.
    void WaitFor();
    bool Terminated() const;

    // Set by the run: when true as the run ends, the object deletes itself.
    bool FreeOnTerminate = false;

protected:
    virtual void Execute() = 0;
    // Runs Method on the GUI thread while this thread waits; an exception it
    // raises there is raised again here.
    void Synchronize(const std::function<void()>& Method);

private:
    friend class ThreadRefBase;
    friend struct ThreadControl;
    std::shared_ptr<ThreadControl> control_;
};

// Runs the hand-offs that wait for the GUI thread. The application's event
// loop runs them by itself; call this only where the loop cannot run.
void CheckSynchronize();

class ThreadRefBase {
public:
    ThreadRefBase() = default;
    explicit ThreadRefBase(TThread* thread);

    explicit operator bool() const { return control_ != nullptr; }
    // These touch only what outlives the object: safe on a thread whose run
    // has ended and that has disposed of itself.
    void Resume();
    void Terminate();
    void WaitFor();
    // True once the run has ended.
    bool Finished() const;
    void Reset() { control_.reset(); }
    bool SameThread(const ThreadRefBase& other) const { return control_ == other.control_; }

protected:
    // Runs use(object) while the object exists, holding it from disposal;
    // false when it is gone.
    bool useObject(const std::function<void(TThread*)>& use) const;

private:
    std::shared_ptr<ThreadControl> control_;
};

template <class T> class TThreadRef : public ThreadRefBase {
public:
    TThreadRef() = default;
    explicit TThreadRef(T* thread) : ThreadRefBase(thread) {}
    // Runs use(thread) while the thread object exists; false when it is gone.
    template <class F> bool Use(F&& use) const {
        return useObject([&use](TThread* t) { use(*static_cast<T*>(t)); });
    }
};

class TCriticalSection {
public:
    void Acquire() { mutex_.lock(); }
    void Release() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};
