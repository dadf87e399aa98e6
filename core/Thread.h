#pragma once
// Threads and synchronisation.
//
// Nearly everything runs on the main thread. These wrappers serve the few
// places that do not: the level-package reader runs on a thread of its own,
// and one global thread pool with a single worker exists from static
// initialisation to exit (the engine never gives it a job; pushJob is there
// for code that wants one).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

#include "core/Array.h"
#include "core/Ref.h"

namespace zv {

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Waits for the thread to end: a thread object may only be destroyed once
    // its run has returned or is certain to return. Derived classes join in
    // their own destructor, before their part of the object is gone.
    virtual ~Thread();
    virtual void run() = 0;

    // Starts the thread, which calls run(); false when none was created.
    bool start();
    bool isStarted() const { return mThread.joinable(); }
    // Waits for run() to return (also done by the destructor).
    void join();

private:
    std::thread mThread;
};

// Re-entrant for the thread that holds it.
class Mutex {
public:
    void lock() { mSection.lock(); }
    void unlock() { mSection.unlock(); }

private:
    std::recursive_mutex mSection;
};

class Semaphore {
public:
    static constexpr std::ptrdiff_t maxCount = 2147483647;

    // Closes a semaphore already held, then creates one with the count.
    bool create(std::int32_t initialCount);
    // Adds count; false without a semaphore or when the count would pass the
    // maximum.
    bool release(std::int32_t count = 1);
    // Blocks until the count is above 0 and takes one; returns at once when
    // there is no semaphore.
    void wait();
    // Waits at most the given milliseconds; true when one was taken.
    bool waitFor(std::uint32_t milliseconds);
    bool close();
    bool isCreated() const { return mHandle != nullptr; }

private:
    std::unique_ptr<std::counting_semaphore<maxCount>> mHandle;
    // The count as released and taken here: the standard semaphore cannot
    // be asked, and releasing past its maximum is undefined.
    std::atomic<std::ptrdiff_t> mCount{0};
};

// A job is run on a worker thread, outside the pool's lock.
class ThreadJob {
public:
    virtual ~ThreadJob() = default;
    virtual void run() = 0;
};

class ThreadPool;

class ThreadPoolWorker : public Thread {
public:
    // Joins here, while run() is still this class's: a thread that had not
    // reached run() yet must not find the base class's.
    ~ThreadPoolWorker() override { join(); }
    void run() override;
    ThreadPool* pool = nullptr;
};

class ThreadPool {
public:
    explicit ThreadPool(std::uint32_t workerCount);
    virtual ~ThreadPool();

    // Pushes a job for the workers (last in, first out).
    void pushJob(const Ref<ThreadJob>& job);
    // Waits until one job has finished.
    void waitForJob() { mJobsDone.wait(); }

    std::uint32_t workerCount() const { return mWorkerCount; }

private:
    friend class ThreadPoolWorker;

    std::unique_ptr<ThreadPoolWorker[]> mWorkers;
    std::uint32_t mWorkerCount = 0;
    Array<Ref<ThreadJob>> mJobs;
    Mutex mLock;
    Semaphore mJobsAvailable;
    Semaphore mJobsDone;
    bool mRunning = true;
};

// The program-wide pool with one worker.
ThreadPool& globalThreadPool();

} // namespace zv
