#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs tasks 0 .. count-1 on worker threads of its own, started in that order, while the
// creating thread takes the results in the same order (waitFor). Tasks run at most `ahead`
// places beyond the last one waited for, which bounds what is held in between. Destroying the
// object starts no further task and waits for the running ones. The workers synchronize with
// the standard library only, so that the thread sanitizer sees every hand-over.
class COrderedTasks
{
public:
    // threads: worker threads (at least one); ahead: tasks that may run beyond the one waited for.
    COrderedTasks(int count, int threads, std::function<void(int)> task, int ahead);
    ~COrderedTasks();

    COrderedTasks(const COrderedTasks&) = delete;
    COrderedTasks& operator=(const COrderedTasks&) = delete;

    // Blocks until task index has run; false when it ended with an exception.
    bool waitFor(int index);

private:
    void l_Work();

    const int m_Count;
    const int m_Ahead;
    const std::function<void(int)> m_Task;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    // per task: 0 not run yet, 1 done, 2 ended with an exception
    std::vector<char> m_State;
    int m_Next = 0;
    int m_Limit;
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};
