// Asynchronous operations: work on other threads, seen done by the main thread at its next
// frame. Latches order the threads; nothing here depends on timing.

#include <latch>
#include <thread>

#include "EngineTest.h"

namespace EngineTests {
namespace {

using Engine::AsyncOperation;
using Engine::AsyncResult;
using Engine::GameObject;
using Engine::Ref;
using Engine::Routine;
using testing::ElementsAre;

// Exercises operations whose work runs on pool threads or on a thread of the test's own, while
// their completion is published by the main thread's frames. The usual pattern is to hold the work
// on a latch, release it, wait for the pool to be idle and then step a frame. Checks placed
// between the wait and the frame prove that finished work is not yet reported as done. Routines
// and callbacks write to a journal, which gives the order of events.
class AsyncTest : public EngineTest {
protected:
    // Runs before the members and the base are torn down, so no pool work of one test runs on into
    // the next.
    ~AsyncTest() override { Engine::ThreadPool::Default().WaitIdle(); }

    // Initialised after the base class's constructor has run, so the object is made in the state
    // that constructor leaves.
    Ref<Host> host = GameObject::Create("host")->AddComponent<Host>();
};

TEST_F(AsyncTest, WorkFinishedOnAWorkerIsSeenDoneAtTheNextFrameNeverEarlier) {
    std::latch release(1);
    auto op = Engine::RunAsync([&release] {
        release.wait();
        return std::string("payload");
    });
    Engine::StepFrames(3, 0.01);  // frames while the work is held: not done
    EXPECT_FALSE(op->isDone());

    release.count_down();
    Engine::ThreadPool::Default().WaitIdle();  // the work has returned and the operation finished
    EXPECT_FALSE(op->isDone()) << "done only when the main thread's next frame sees it";
    // Asking too early throws instead of blocking until the work is done.
    EXPECT_THROW(op->result(), std::logic_error);

    Engine::StepFrame(0.01);
    ASSERT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    EXPECT_EQ(op->result(), "payload");
}

TEST_F(AsyncTest, CompletionStepRunsOnTheMainThreadAndMayMakeEngineObjects) {
    std::thread::id workerThread, completionThread;
    // The first function's return value is handed to the second, and what the second returns
    // becomes the operation's result: here a game object, not the 42.
    auto op = Engine::RunAsync(
        [&] {
            workerThread = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            completionThread = std::this_thread::get_id();
            auto go = GameObject::Create("made from " + std::to_string(value));
            return go;
        });
    Engine::ThreadPool::Default().WaitIdle();
    Engine::StepFrame(0.01);
    ASSERT_TRUE(op->isDone());
    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_EQ(completionThread, std::this_thread::get_id());
    Ref<GameObject> made = op->result();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "made from 42");
}

TEST_F(AsyncTest, RoutineAwaitingAnOperationResumesInTheFrameItBecomesDone) {
    std::latch release(1);
    auto op = Engine::RunAsync([&release] {
        release.wait();
        return 5;
    });
    // The operation is passed as a parameter because a coroutine keeps its parameters in its own
    // frame. A capture would live in the temporary lambda, which is gone once this statement ends.
    host->StartRoutine([](std::shared_ptr<AsyncResult<int>> o) -> Routine {
        Note("waiting");
        co_await o;
        Note("resumed@" + std::to_string(Engine::Time::frameCount()) + " with " + std::to_string(o->result()));
        co_await o;  // already done: goes on at once
        Note("again@" + std::to_string(Engine::Time::frameCount()));
    }(op));
    Engine::StepFrames(2, 0.01);
    release.count_down();
    Engine::ThreadPool::Default().WaitIdle();
    Engine::StepFrames(2, 0.01);
    // Frames 1 and 2 pass while the work is held, and frame 3 is the first after the release. The
    // second await does not cost a frame, so it notes 3 as well.
    EXPECT_THAT(TakeJournal(), ElementsAre("waiting", "resumed@3 with 5", "again@3"));
}

TEST_F(AsyncTest, CompletedCallbacksRunWhenDoneOrAtOnce) {
    auto op = Engine::RunAsync([] { return 1; });
    op->OnCompleted([](AsyncOperation& o) { Note(std::string("completed, done=") + (o.isDone() ? "yes" : "no")); });
    Engine::ThreadPool::Default().WaitIdle();
    // The work has returned, but the callback still waits for a frame.
    EXPECT_TRUE(TakeJournal().empty());
    Engine::StepFrame(0.01);
    // No frame follows this call, so the late callback has to run inside OnCompleted itself.
    op->OnCompleted([](AsyncOperation&) { Note("late callback"); });
    EXPECT_THAT(TakeJournal(), ElementsAre("completed, done=yes", "late callback"));
}

TEST_F(AsyncTest, FailureOfTheWorkOrOfTheCompletionMakesTheOperationFailed) {
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    auto work = Engine::RunAsync([]() -> int { throw std::runtime_error("read failed"); });
    auto completion = Engine::RunAsync([] { return 1; }, [](int) -> int { throw std::invalid_argument("bad data"); });
    Engine::ThreadPool::Default().WaitIdle();
    EXPECT_FALSE(work->failed());  // not done yet
    Engine::StepFrame(0.01);
    EXPECT_TRUE(work->failed());
    EXPECT_EQ(work->errorText(), "std::runtime_error: read failed");
    // The result rethrows with the type the work threw, while errorText holds the type's name and
    // the message.
    EXPECT_THROW(work->result(), std::runtime_error);
    EXPECT_TRUE(completion->failed());
    EXPECT_EQ(completion->errorText(), "std::invalid_argument: bad data");
}

TEST_F(AsyncTest, StoppedRoutineIsNotResumedByItsOperation) {
    std::latch release(1);
    auto op = Engine::RunAsync([&release] { release.wait(); });
    auto handle = host->StartRoutine([](std::shared_ptr<AsyncResult<void>> o) -> Routine {
        co_await o;
        Note("never");
    }(op));
    // Stopped while the work is still held, so the routine is certainly suspended or unstarted
    // when the operation finishes.
    host->StopRoutine(handle);
    release.count_down();
    Engine::ThreadPool::Default().WaitIdle();
    Engine::StepFrame(0.01);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(TakeJournal().empty());
}

// An operation of its own kind, finished by a thread that is not the pool's.
class Download : public AsyncResult<std::string> {
public:
    void Deliver(std::string body) {
        _body = std::move(body);  // plain data only, on the delivering thread
        // Comes last: once the finish is signalled, a frame may complete the operation and read
        // the body.
        Finish();
    }

protected:
    // Builds the result from the stored body. The added brackets let the test tell that this step
    // ran.
    void Complete() override { SetResult("<" + _body + ">"); }

private:
    std::string _body;
};

TEST_F(AsyncTest, OperationFinishedByAnyThread) {
    auto download = std::make_shared<Download>();
    // The thread holds its own shared pointer, so the operation lives at least as long as the
    // delivery.
    std::thread notifier([download] { download->Deliver("body"); });
    notifier.join();
    EXPECT_FALSE(download->isDone());
    Engine::StepFrame(0.01);
    ASSERT_TRUE(download->isDone());
    EXPECT_EQ(download->result(), "<body>");
}

TEST_F(AsyncTest, OperationsOfBeforeAResetAreNeverSeenDone) {
    std::latch release(1);
    auto op = Engine::RunAsync([&release] {
        release.wait();
        return 1;
    });
    // The reset comes while the work is still held, so the work finishes after it, and the later
    // frames must not pick it up.
    Engine::ResetForTests();
    release.count_down();
    Engine::ThreadPool::Default().WaitIdle();
    Engine::StepFrames(2, 0.01);
    EXPECT_FALSE(op->isDone());
}

// The smallest engine object, there only to give New a type to make.
class Plain : public Engine::Object {};

TEST_F(AsyncTest, EngineCallsFromAWorkerThreadAreRefused) {
    Engine::ScopedLogCapture log;
    bool ran = false;
    std::thread worker([&] {
        // The body would set the flag before any suspension, so a false flag shows that it never
        // even started.
        host->StartRoutine([](bool& flag) -> Routine {
            flag = true;
            co_return;
        }(ran));
        // Refusals differ: creating an object throws, while StartRoutine and StepFrame log an
        // error and return.
        EXPECT_THROW(Engine::New<Plain>(), std::logic_error);
        Engine::StepFrame(0.01);
    });
    // Joining first makes it sound to read the flag that the other thread could have written.
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(Engine::Time::frameCount(), 0);
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "StartRoutine: routines run on the main thread only"));
    EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "StepFrame: frames run on the main thread only"));
}

}  // namespace
}  // namespace EngineTests
