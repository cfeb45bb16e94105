// Test helper: records every write of one catalog variable, in order and with its arrival time,
// as a snapshot subscriber sees it, and lets the test thread wait for a condition on the record.
#pragma once

#include "CAsyncNotification.h"
#include "CAsyncSnaphsotNotifier.h"
#include "CAsyncSnapshotNotification.h"
#include "CObserver.h"
#include "CVariable.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

template <typename T>
class CCatalogRecorder
{
public:
    using Clock = std::chrono::steady_clock;

    struct sEntry
    {
        T Value;
        Clock::time_point Time;
    };

    explicit CCatalogRecorder(VQL::InstrumentCatalogInterface::CVariable<T>& variable)
        : m_Observer(variable),
          m_Notifier([this](VQL::InstrumentCatalogInterface::CAsyncNotification* notification) { l_Take(notification); })
    {
        m_Observer.Subscribe(&m_Notifier);
    }

    CCatalogRecorder(const CCatalogRecorder&) = delete;
    CCatalogRecorder& operator=(const CCatalogRecorder&) = delete;

    std::vector<T> Values() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        std::vector<T> values;
        for (const sEntry& entry : m_Entries)
            values.push_back(entry.Value);
        return values;
    }

    std::vector<sEntry> Entries() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        return m_Entries;
    }

    std::size_t Count() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        return m_Entries.size();
    }

    // The number of recorded values that satisfy the predicate.
    std::size_t CountIf(const std::function<bool(const T&)>& predicate) const
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        std::size_t n = 0;
        for (const sEntry& entry : m_Entries)
            n += predicate(entry.Value) ? 1 : 0;
        return n;
    }

    // Waits until the predicate holds for the values recorded so far; false at the time-out.
    bool WaitFor(const std::function<bool(const std::vector<T>&)>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const
    {
        std::unique_lock<std::recursive_mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, timeout, [&] {
            std::vector<T> values;
            for (const sEntry& entry : m_Entries)
                values.push_back(entry.Value);
            return predicate(values);
        });
    }

    // Waits until some value recorded from position `from` on satisfies the predicate; returns
    // its position, or -1 at the time-out.
    long WaitForValue(const std::function<bool(const T&)>& predicate, std::size_t from = 0,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const
    {
        std::unique_lock<std::recursive_mutex> lock(m_Mutex);
        long found = -1;
        m_Changed.wait_for(lock, timeout, [&] {
            for (std::size_t i = from; i < m_Entries.size(); ++i)
            {
                if (predicate(m_Entries[i].Value))
                {
                    found = static_cast<long>(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    void Clear()
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_Entries.clear();
    }

private:
    // Runs in the writer's thread under the variable's lock; takes only this recorder's mutex,
    // which no thread holds while taking a variable's lock.
    void l_Take(VQL::InstrumentCatalogInterface::CAsyncNotification* notification)
    {
        std::unique_ptr<VQL::InstrumentCatalogInterface::CAsyncNotification> owned(notification);
        const auto& snapshot = static_cast<const VQL::InstrumentCatalogInterface::CAsyncSnapshotNotification&>(*owned);
        {
            std::lock_guard<std::recursive_mutex> lock(m_Mutex);
            m_Entries.push_back(sEntry{snapshot.template SnapshotAs<T>(), Clock::now()});
        }
        m_Changed.notify_all();
    }

    VQL::InstrumentCatalogInterface::CObserver<T> m_Observer;
    VQL::InstrumentCatalogInterface::CAsyncSnaphsotNotifier m_Notifier;
    // Recursive: a waiting predicate may ask this recorder again.
    mutable std::recursive_mutex m_Mutex;
    mutable std::condition_variable_any m_Changed;
    std::vector<sEntry> m_Entries;
};
