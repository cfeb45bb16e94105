/*
 * Gives the test plug-in a thread-safe record of its calls and a gate that can stop its
 * notifications inside the library. The plug-in passes the gate and appends entries, while a test
 * reads copies and holds or releases the gate. One mutex guards both the list and the gate flag,
 * so a reader never sees a half-written entry.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KVBToolPlugin.h"

// What the test plug-in records of every call it receives, read by the tests through the
// plug-in's extra export TestPluginJournal.
struct sTestPluginCall
{
    std::string Name;
    std::thread::id Thread;
    KVBToolPlugin::sInstrumentInformation Information;
    KVBToolPlugin::sProbeArrayInformation ProbeArray;
    KVBToolPlugin::sInstrumentStatus Status;
    float Angle = 0.0f;
    KVBToolPlugin::sMeasurementResults Results;
};

class CTestPluginJournal
{
public:
    void record(sTestPluginCall call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(std::move(call));
    }

    std::vector<sTestPluginCall> calls() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

    std::vector<std::string> names() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> result;
        for (const sTestPluginCall& call : m_Calls)
            result.push_back(call.Name);
        return result;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }

    // While held, every notification waits inside the plug-in (at most 10 s) until released.
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = true;
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Held = false;
        }
        m_Released.notify_all();
    }

    // Called by the plug-in's notifications.
    void passGate()
    {
        // Counted before the lock is taken, so a test can see from Inside how many notifications
        // are at the gate; the count drops again as each one leaves.
        ++Inside;
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The predicate is tested first, so an open gate lets the call through at once, and a
        // spurious wake-up goes back to waiting.
        m_Released.wait_for(lock, std::chrono::seconds(10), [this] { return !m_Held; });
        lock.unlock();
        --Inside;
    }

    std::atomic<int> Inside{0};

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Released;
    std::vector<sTestPluginCall> m_Calls;
    bool m_Held = false;
};

using tTestPluginJournal = CTestPluginJournal* (*)();
