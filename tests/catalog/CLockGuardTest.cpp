/*
 * Checks that a CLockGuard holds the mutex it is given by pointer until its scope ends, for a
 * plain and for a recursive mutex.
 */
#include "CLockGuard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using VQL::Synchronization::CLockGuard;

TEST(CLockGuard, HoldsAPlainMutexForItsScope)
{
    std::mutex mutex;
    {
        CLockGuard<std::mutex> guard(&mutex);
        bool lockedElsewhere = true;
        // Probed from another thread because try_lock on a std::mutex the calling thread already
        // owns is undefined.
        std::thread other([&] {
            lockedElsewhere = !mutex.try_lock();
            if (!lockedElsewhere)
                mutex.unlock();
        });
        other.join();
        EXPECT_TRUE(lockedElsewhere);
    }
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

TEST(CLockGuard, NestsOverARecursiveMutexInOneThread)
{
    std::recursive_mutex mutex;
    {
        CLockGuard<std::recursive_mutex> outer(&mutex);
        CLockGuard<std::recursive_mutex> inner(&mutex);
        bool lockedElsewhere = true;
        std::thread other([&] {
            lockedElsewhere = !mutex.try_lock();
            if (!lockedElsewhere)
                mutex.unlock();
        });
        other.join();
        EXPECT_TRUE(lockedElsewhere);
    }
    // This thread could relock its own recursive mutex, so only another thread shows that both
    // guards let go.
    std::thread other([&] {
        EXPECT_TRUE(mutex.try_lock());
        mutex.unlock();
    });
    other.join();
}
