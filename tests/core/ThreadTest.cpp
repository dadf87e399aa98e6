#include "core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <vector>

namespace {

class RecordJob : public zv::ThreadJob {
public:
    RecordJob(int id, std::vector<int>* order, std::mutex* m, std::latch* gate = nullptr)
        : id(id), order(order), m(m), gate(gate) {}
    void run() override {
        if (gate)
            gate->wait();
        std::lock_guard<std::mutex> g(*m);
        order->push_back(id);
    }
    int id;
    std::vector<int>* order;
    std::mutex* m;
    std::latch* gate;
};

TEST(ThreadPoolTest, SingleWorkerRunsTheLastPushedJobFirst) {
    std::vector<int> order;
    std::mutex m;
    std::latch gate(1);
    {
        zv::ThreadPool pool(1);
        // The worker takes the first job at once and blocks in it while two
        // more are pushed.
        pool.pushJob(zv::Ref<zv::ThreadJob>(new RecordJob(1, &order, &m, &gate)));
        pool.pushJob(zv::Ref<zv::ThreadJob>(new RecordJob(2, &order, &m)));
        pool.pushJob(zv::Ref<zv::ThreadJob>(new RecordJob(3, &order, &m)));
        gate.count_down();
        for (int i = 0; i < 3; ++i)
            pool.waitForJob();
    }
    // Job 1 might be taken after the others were pushed, so only the
    // relative order of 2 and 3 is certain.
    std::vector<int> withoutFirst;
    for (int id : order)
        if (id != 1)
            withoutFirst.push_back(id);
    EXPECT_EQ(withoutFirst, (std::vector<int>{3, 2}));
    EXPECT_EQ(order.size(), 3u);
}

TEST(ThreadPoolTest, PoolWithoutWorkersNeverRunsAJobAndEndsAtOnce) {
    std::vector<int> order;
    std::mutex m;
    auto* job = new RecordJob(1, &order, &m);
    zv::Ref<zv::ThreadJob> handle(job);
    {
        zv::ThreadPool pool(0);
        pool.pushJob(handle);
        EXPECT_EQ(handle.useCount(), 2);
    }
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(handle.useCount(), 1); // the pool released its share
}

TEST(ThreadPoolTest, DestroyingAPoolWithWaitingWorkersReturns) {
    zv::ThreadPool pool(4);
    EXPECT_EQ(pool.workerCount(), 4u);
    // The destructor at the end of this scope must wake and join all four.
    EXPECT_EQ(zv::globalThreadPool().workerCount(), 1u);
}

TEST(SemaphoreTest, CountsAndTheUncreatedState) {
    zv::Semaphore s;
    EXPECT_FALSE(s.release(1));
    s.wait(); // returns at once without a semaphore
    ASSERT_TRUE(s.create(2));
    EXPECT_TRUE(s.waitFor(0));
    EXPECT_TRUE(s.waitFor(0));
    EXPECT_FALSE(s.waitFor(0));
    EXPECT_TRUE(s.release(1));
    EXPECT_TRUE(s.waitFor(0));
    EXPECT_TRUE(s.close());
    EXPECT_FALSE(s.close());
}

TEST(SemaphoreTest, ReleasePastTheMaximumIsRefusedAndChangesNothing) {
    zv::Semaphore s;
    ASSERT_TRUE(s.create(2147483646));
    EXPECT_FALSE(s.release(2));
    EXPECT_TRUE(s.release(1));
    EXPECT_FALSE(s.release(1));
    // Taking one makes room for one again.
    EXPECT_TRUE(s.waitFor(0));
    EXPECT_TRUE(s.release(1));
    EXPECT_FALSE(s.release(1));
    // A new semaphore starts from its own count.
    ASSERT_TRUE(s.create(0));
    EXPECT_TRUE(s.release(2147483647));
    EXPECT_FALSE(s.release(1));
}

TEST(MutexTest, IsReentrant) {
    zv::Mutex m;
    m.lock();
    m.lock();
    m.unlock();
    m.unlock();
    std::atomic<bool> got{false};
    std::thread t([&] {
        m.lock();
        got = true;
        m.unlock();
    });
    t.join();
    EXPECT_TRUE(got);
}

} // namespace
