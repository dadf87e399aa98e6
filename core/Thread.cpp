/*
 * Wraps a standard thread and a counting semaphore and builds a worker pool from them. pushJob
 * queues a job under the lock, then raises mJobsAvailable; a worker takes that count, pops a job,
 * runs it unlocked and raises mJobsDone for waitForJob. Shutdown wakes the workers through the
 * same mJobsAvailable once mRunning is cleared.
 */
#include "core/Thread.h"

#include <chrono>
#include <system_error>

namespace zv {

Thread::~Thread() {
    join();
}

bool Thread::start() {
    // A thread whose run() has returned still counts as started until join() is called.
    if (mThread.joinable())
        return false;
    try {
        mThread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Thread::join() {
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

bool Semaphore::create(std::int32_t initialCount) {
    close();
    if (initialCount < 0)
        return false;
    mHandle = std::make_unique<std::counting_semaphore<maxCount>>(initialCount);
    mCount = initialCount;
    return true;
}

bool Semaphore::release(std::int32_t count) {
    if (!mHandle || count < 0)
        return false;
    // Reserve the room first, so two releasers cannot both pass the check.
    std::ptrdiff_t current = mCount.load();
    // mCount rises before the semaphore does and falls after a take, so it is never below the real
    // count. A failed exchange reloads current and repeats the check: at 2147483647, a count of 1
    // is refused.
    do {
        if (current > maxCount - count)
            return false;
    } while (!mCount.compare_exchange_weak(current, current + count));
    if (count > 0)
        mHandle->release(count);
    return true;
}

void Semaphore::wait() {
    if (!mHandle)
        return;
    mHandle->acquire();
    --mCount;
}

bool Semaphore::waitFor(std::uint32_t milliseconds) {
    if (!mHandle)
        return true;
    if (!mHandle->try_acquire_for(std::chrono::milliseconds(milliseconds)))
        return false;
    --mCount;
    return true;
}

bool Semaphore::close() {
    bool had = mHandle != nullptr;
    mHandle.reset();
    return had;
}

void ThreadPoolWorker::run() {
    for (;;) {
        pool->mJobsAvailable.wait();
        Ref<ThreadJob> job;
        pool->mLock.lock();
        // Tested before the list is looked at, so jobs still queued at shutdown are not run.
        if (!pool->mRunning) {
            pool->mLock.unlock();
            return;
        }
        if (pool->mJobs.count > 0) {
            job = pool->mJobs[pool->mJobs.count - 1];
            pool->mJobs.removeSwap(pool->mJobs.count - 1);
        }
        pool->mLock.unlock();
        if (job.isValid()) {
            job->run();
            pool->mJobsDone.release(1);
        }
    }
}

ThreadPool::ThreadPool(std::uint32_t workerCount) : mWorkerCount(workerCount) {
    if (workerCount == 0)
        return;
    mWorkers = std::make_unique<ThreadPoolWorker[]>(workerCount);
    // Both semaphores must exist before a thread starts: without one, wait() returns at once and
    // the worker would spin.
    mJobsAvailable.create(0);
    mJobsDone.create(0);
    for (std::uint32_t i = 0; i < workerCount; ++i) {
        mWorkers[i].pool = this;
        mWorkers[i].start();
    }
}

ThreadPool::~ThreadPool() {
    mLock.lock();
    mRunning = false;
    mLock.unlock();
    // One count per worker, so each one blocked in wait() wakes and sees mRunning false. The
    // semaphores are closed only after the joins, as workers use them until then.
    mJobsAvailable.release(static_cast<std::int32_t>(mWorkerCount));
    mWorkers.reset(); // each worker's destructor waits for its thread
    mJobsAvailable.close();
    mJobsDone.close();
    mJobs.free();
}

void ThreadPool::pushJob(const Ref<ThreadJob>& job) {
    mLock.lock();
    mJobs.append(job);
    mLock.unlock();
    mJobsAvailable.release(1);
}

ThreadPool& globalThreadPool() {
    static ThreadPool pool(1);
    return pool;
}

namespace {
// The global pool exists from static initialisation on.
[[maybe_unused]] ThreadPool& poolAtStartUp = globalThreadPool();
} // namespace

} // namespace zv
