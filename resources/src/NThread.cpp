#include "resources/NThread.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/services/Log.h"
#include "engine/services/Platform.h"
#include "engine/services/ThreadPool.h"
#include "resources/NApp0.h"

namespace VR {

namespace {

void RequireAction(const Action& a, const char* where) {
    if (!a) throw std::invalid_argument(std::string(where) + ": the action is empty");
}

void LogFailure() { Engine::Log::Error(Engine::Log::ExceptionText(std::current_exception())); }

}  // namespace

// ---- NThread ----

void NThread::Init() {
    NL_Thread::Init();
    if (!QX::NApp0::F_codeModel)
        throw std::logic_error("NThread.Init: NApp0.F_codeModel is not set; the game sets it before NThread.Init");
    std::int32_t limit = 1;
    if (QX::NApp0::F_codeModel() != 2) limit = std::max(1, Engine::Platform::ProcessorCount() - 2);
    _maxThreads.store(limit);
    Engine::Log::Info("NThread.MaxThreads=" + std::to_string(limit));
}

void NThread::Update() {
    // Main-thread phase: actions posted meanwhile, by these actions too, run in this call.
    while (_mainActions.Count() > 0) {
        auto action = _mainActions.TryTake();
        if (!action) break;
        if (*action) (*action)();  // no guard: a failure reaches the caller, the rest stay queued
    }
    // Feed phase.
    while (_actions.Count() > 0 && _numThreads.load() < _maxThreads.load()) {
        auto action = _actions.TryTake();
        if (!action) break;
        _numThreads.fetch_add(1);
        Engine::ThreadPool::Default().Queue([a = std::move(*action)]() mutable { RunAction(std::move(a)); });
    }
}

void NThread::Run(Action a) {
    RequireAction(a, "NThread.Run");
    _actions.Add(std::move(a));
}

void NThread::RunOnMainThread(Action action) { _mainActions.Add(std::move(action)); }

void NThread::ClearMainAction() { _mainActions.Clear(); }

void NThread::Dispose() { NL_Thread::Dispose(); }

void NThread::RunAction(Action action) {
    try {
        action();
        action = nullptr;
        // A single worker drains the queue, including what is queued while it runs; with a
        // higher limit each work item runs one action and Update hands out the next.
        if (_maxThreads.load() == 1) {
            while (_actions.Count() > 0) {
                auto next = _actions.TryTake();
                if (!next) break;
                (*next)();
            }
        }
    } catch (...) {
        LogFailure();
    }
    _numThreads.fetch_sub(1);
}

// ---- NL_ThreadGroup ----

void NL_ThreadGroup::Run(Action a) {
    RequireAction(a, "NL_ThreadGroup.Run");
    _actions.Add(std::move(a));
}

NL_ThreadGroup::~NL_ThreadGroup() {
    _actions.Clear();
    std::unique_lock lock(_doneLock);
    _done.wait(lock, [this] { return _numThreads.load() == 0; });
}

void NL_ThreadGroup::Update() {
    while (_actions.Count() > 0 && _numThreads.load() < _maxThreads) {
        auto a = GetData();
        if (!a) break;
        _numThreads.fetch_add(1);
        // A shared group is kept alive by its work items; a plain one waits for them when it is
        // destroyed.
        Engine::ThreadPool::Default().Queue([self = weak_from_this().lock(), group = this,
                                             a = std::move(*a)]() mutable { group->RunAction(std::move(a)); });
    }
}

void NL_ThreadGroup::Dispose() { _actions.Clear(); }

void NL_ThreadGroup::RunAction(Action action) {
    try {
        action();
        action = nullptr;
        while (auto next = GetData()) (*next)();
    } catch (...) {
        LogFailure();
    }
    std::lock_guard lock(_doneLock);
    _numThreads.fetch_sub(1);
    _done.notify_all();
}

// ---- NL_Thread ----

void NL_Thread::Init() {
    Dispose();
    auto group = std::make_shared<NL_ThreadGroup>(2);
    auto timer = Engine::Timers::Start([] { Timer_Run(nullptr); }, FirstTick, TickPeriod);
    std::lock_guard lock(_lock);
    _ioThread = std::move(group);
    _timer = std::move(timer);
}

void NL_Thread::RunIO(Action ac) {
    if (auto group = IOGroup()) group->Run(std::move(ac));
}

void NL_Thread::Dispose() {
    std::unique_ptr<Engine::PeriodicTimer> timer;
    std::shared_ptr<NL_ThreadGroup> group;
    {
        std::lock_guard lock(_lock);
        if (!_timer) return;
        timer = std::move(_timer);
        group = std::move(_ioThread);
    }
    timer->Dispose();  // outside the lock: a tick in progress takes it
    group->Dispose();
}

std::shared_ptr<NL_ThreadGroup> NL_Thread::IOGroup() {
    std::lock_guard lock(_lock);
    return _ioThread;
}

void NL_Thread::Timer_Run(void*) {
    if (auto group = IOGroup()) group->Update();
}

}  // namespace VR
