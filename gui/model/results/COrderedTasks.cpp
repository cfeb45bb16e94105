/*
 * Hands out task indexes from one counter under a mutex, runs each task outside the lock and
 * records its outcome by index. The waiting thread raises m_Limit, which lets workers draw further
 * indexes. Workers and waiter share one condition variable, so every change wakes all of them and
 * each checks its own condition.
 */
#include "COrderedTasks.h"

#include <algorithm>
#include <climits>

COrderedTasks::COrderedTasks(int count, int threads, std::function<void(int)> task, int ahead)
    : m_Count(count), m_Ahead(std::max(ahead, 1)), m_Task(std::move(task)),
      m_State(static_cast<std::size_t>(std::max(count, 0)), 0),
      m_Limit(m_Ahead > INT_MAX - 1 ? INT_MAX : m_Ahead)
{
    // No more workers than tasks; with no tasks, the single worker ends at once.
    const int workers = std::clamp(threads, 1, std::max(count, 1));
    m_Threads.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i)
        m_Threads.emplace_back(&COrderedTasks::l_Work, this);
}

COrderedTasks::~COrderedTasks()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

bool COrderedTasks::waitFor(int index)
{
    if (index < 0 || index >= m_Count)
        return false;
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Waiting for index 3 with 2 ahead gives 6, so tasks up to 5 may start. The test avoids
    // integer overflow.
    const int limit = index >= INT_MAX - m_Ahead ? INT_MAX : index + 1 + m_Ahead;
    if (limit > m_Limit)
    {
        m_Limit = limit;
        m_Changed.notify_all();
    }
    m_Changed.wait(lock, [&] { return m_State[static_cast<std::size_t>(index)] != 0; });
    return m_State[static_cast<std::size_t>(index)] == 1;
}

void COrderedTasks::l_Work()
{
    for (;;)
    {
        int index = 0;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait(lock, [&] { return m_Stopping || m_Next >= m_Count || m_Next < m_Limit; });
            if (m_Stopping || m_Next >= m_Count)
                return;
            index = m_Next++;
        }
        char state = 1;
        // An exception leaving a thread function would end the program.
        try
        {
            m_Task(index);
        }
        catch (...)
        {
            state = 2;
        }
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_State[static_cast<std::size_t>(index)] = state;
        }
        m_Changed.notify_all();
    }
}
