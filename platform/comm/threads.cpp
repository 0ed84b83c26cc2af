#include "platform/comm/threads.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>
#include <unistd.h>
#include <vector>

// What outlives a thread object: the owner's TThreadRef and the run share it.
struct ThreadControl {
    std::mutex objectMutex;
    TThread* object = nullptr; // null once disposed of
    std::atomic<bool> terminated{false};
    // Guarded by the hub's mutex:
    bool started = false;
    bool ended = false;
    std::thread::id id;

    static void execute(TThread* thread) { thread->Execute(); }
};

namespace {

struct Request {
    const std::function<void()>* method;
    ThreadControl* thread;
    bool done = false;
    std::exception_ptr error;
};

// The hand-offs waiting for the GUI thread, and the ends of runs: both wake
// a WaitFor on the GUI thread.
struct Hub {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Request*> queue;
    std::vector<ThreadControl*> running; // whose hand-offs the GUI thread is in
};

Hub& hub() {
    static Hub* h = new Hub; // never destroyed: a detached run may end after main returns
    return *h;
}

bool onGuiThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return gettid() == getpid();
}

void run(std::shared_ptr<ThreadControl> control) {
    TThread* thread = control->object;
    try {
        ThreadControl::execute(thread);
    } catch (...) {
        // An error ends the run; nothing else comes of it.
    }
    if (thread->FreeOnTerminate) {
        {
            std::lock_guard lock(control->objectMutex);
            control->object = nullptr;
        }
        delete thread;
    }
    {
        std::lock_guard lock(hub().mutex);
        control->ended = true;
    }
    hub().changed.notify_all();
}

void start(const std::shared_ptr<ThreadControl>& control) {
    std::lock_guard lock(hub().mutex);
    if (control->started) return;
    control->started = true;
    std::thread thread(run, control);
    control->id = thread.get_id();
    thread.detach();
}

// The control block comes as a copy of its own: a hand-off served while we
// wait may drop the caller's reference (a handler that reopens the port
// replaces the component's thread), and the run frees the block's last other
// reference as it ends.
void waitFor(const std::shared_ptr<ThreadControl> held) {
    ThreadControl& control = *held;
    Hub& h = hub();
    const bool gui = onGuiThread();
    std::unique_lock lock(h.mutex);
    if (!control.started || control.id == std::this_thread::get_id()) return;
    // Asked from inside one of the thread's own hand-offs (a handler that
    // closes the port), the run can only end after that hand-off returns:
    // waiting here would wait forever. Terminated is set; the run ends as
    // soon as the hand-off is over.
    if (gui && std::find(h.running.begin(), h.running.end(), &control) != h.running.end()) return;
    while (!control.ended) {
        if (gui && !h.queue.empty()) {
            lock.unlock();
            CheckSynchronize();
            lock.lock();
            continue;
        }
        h.changed.wait(lock);
    }
}

} // namespace

TThread::TThread() : control_(std::make_shared<ThreadControl>()) {
    control_->object = this;
}

TThread::~TThread() {
    bool ownRun;
    {
        std::lock_guard lock(hub().mutex);
        ownRun = control_->id == std::this_thread::get_id();
    }
    if (!ownRun) { // the owner deletes it: let a run still going on end first
        Terminate();
        waitFor(control_);
    }
    std::lock_guard lock(control_->objectMutex);
    control_->object = nullptr;
}

void TThread::Resume() {
    start(control_);
}

void TThread::Terminate() {
    control_->terminated = true;
}

void TThread::WaitFor() {
    waitFor(control_);
}

bool TThread::Terminated() const {
    return control_->terminated;
}

void TThread::Synchronize(const std::function<void()>& Method) {
    if (onGuiThread()) {
        Method();
        return;
    }
    Hub& h = hub();
    Request request{&Method, control_.get(), false, nullptr};
    {
        std::lock_guard lock(h.mutex);
        h.queue.push_back(&request);
    }
    h.changed.notify_all();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    std::unique_lock lock(h.mutex);
    h.changed.wait(lock, [&request] { return request.done; });
    if (request.error) std::rethrow_exception(request.error);
}

void CheckSynchronize() {
    if (!onGuiThread()) return;
    Hub& h = hub();
    std::unique_lock lock(h.mutex);
    while (!h.queue.empty()) {
        Request* request = h.queue.front();
        h.queue.pop_front();
        h.running.push_back(request->thread);
        lock.unlock();
        try {
            (*request->method)();
        } catch (...) {
            request->error = std::current_exception();
        }
        lock.lock();
        h.running.erase(std::find(h.running.begin(), h.running.end(), request->thread));
        request->done = true;
        h.changed.notify_all();
    }
}

ThreadRefBase::ThreadRefBase(TThread* thread) : control_(thread ? thread->control_ : nullptr) {}

void ThreadRefBase::Resume() {
    if (control_) start(control_);
}

void ThreadRefBase::Terminate() {
    if (control_) control_->terminated = true;
}

void ThreadRefBase::WaitFor() {
    if (control_) waitFor(control_);
}

bool ThreadRefBase::Finished() const {
    if (!control_) return false;
    std::lock_guard lock(hub().mutex);
    return control_->ended;
}

bool ThreadRefBase::useObject(const std::function<void(TThread*)>& use) const {
    if (!control_) return false;
    std::lock_guard lock(control_->objectMutex);
    if (!control_->object) return false;
    use(control_->object);
    return true;
}
