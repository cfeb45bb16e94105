#pragma once

#include "CSemaphore.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace VQL {
namespace ThreadedMailbox {

// A thread that works through a FIFO queue of messages: any thread posts, the mailbox thread hands
// each message to the owner's HandleMessage, and a quit element ends the thread. The owner
// derives from it, stops it (its thread joined) before it is destroyed, and frees whatever a
// discarded message points to in DiscardMessage.
//
// Lock order: a catalog variable's lock (held by a poster inside a notifier), then the queue
// lock, then the semaphore's lock. Handlers run holding no mailbox lock.
template <typename Msg>
class CThreadedMailBox
{
public:
    static constexpr std::int32_t kQuit = 0;
    static constexpr std::int32_t kMessage = 1;

    CThreadedMailBox(const CThreadedMailBox&) = delete;
    CThreadedMailBox& operator=(const CThreadedMailBox&) = delete;

    // Starts the mailbox thread unless one exists (also one that has ended after a Stop from its
    // own handler and not been joined yet). Messages still queued are discarded through
    // DiscardMessage; the stop request is cleared. Any thread; from the handler it does nothing.
    void Start()
    {
        if (l_IsMailboxThread())
            return;
        std::deque<sElement> discarded;
        {
            std::lock_guard<std::mutex> threadLock(m_ThreadLock);
            if (m_Thread.joinable())
                return;
            l_TakeQueue(discarded);
            m_StopRequest.store(false);
            m_Thread = std::thread(&CThreadedMailBox::ThreadLoop, this);
            m_ThreadId.store(m_Thread.get_id());
        }
        l_Discard(discarded);
    }

    // Appends the message and wakes the mailbox thread; never waits for it. Any thread, also
    // before Start (Start then discards the message).
    void Post(const Msg& message) { l_PostElement(kMessage, message); }

    // Raises the stop request and queues the quit element behind everything posted so far. From
    // another thread it then waits for the mailbox thread to end and discards, through
    // DiscardMessage, what was posted after the quit element. From the handler it returns at
    // once; the thread ends when the handler returns and takes the quit element. Concurrent
    // Stops are serialised: one joins, the others find the thread gone.
    void Stop()
    {
        m_StopRequest.exchange(true);
        if (l_IsMailboxThread())
        {
            l_PostElement(kQuit, Msg());
            return;
        }
        std::deque<sElement> discarded;
        {
            std::lock_guard<std::mutex> threadLock(m_ThreadLock);
            // Queued under the thread lock: a concurrent Start must not discard the quit element
            // that the join below waits for.
            l_PostElement(kQuit, Msg());
            if (m_Thread.joinable())
            {
                // The mailbox thread may call Stop before Start has published its id.
                if (m_Thread.get_id() == std::this_thread::get_id())
                    return;
                m_Thread.join();
                m_Thread = std::thread();
                m_ThreadId.store(std::thread::id());
            }
            l_TakeQueue(discarded);
        }
        l_Discard(discarded);
    }

    // True from Stop until the next Start; long-running handlers poll it to end their work early.
    bool IsStopRequested() const { return m_StopRequest.load(); }

protected:
    CThreadedMailBox() = default;

    // The thread must have been stopped and joined by the owner: destroying a running mailbox
    // would leave its thread calling into a destroyed object, so the process is ended instead.
    // Messages posted after the last Stop are not seen by DiscardMessage here, since the owner
    // part of the object is already gone.
    ~CThreadedMailBox()
    {
        if (m_Thread.joinable())
        {
            std::fputs("VQL::ThreadedMailbox::CThreadedMailBox destroyed with its thread still existing\n", stderr);
            std::terminate();
        }
    }

    // Runs on the mailbox thread: (kMessage, message) for each message, valid only during the
    // call, and (kQuit, nullptr) once when the quit element is taken, after which the thread ends.
    virtual void HandleMessage(std::int32_t kind, Msg* message) = 0;

    // Frees what a message that will never be handled points to (discarded at Start, or left in
    // the queue after Stop). Runs on the thread calling Start or Stop, outside the mailbox's
    // locks, while the owner and its observers still exist.
    virtual void DiscardMessage(Msg& /*message*/) {}

    // Reports an exception that escaped HandleMessage or DiscardMessage; the mailbox goes on with
    // the next message. Writes to stderr unless the owner reports it elsewhere.
    virtual void ReportHandlerFailure(const std::string& what)
    {
        std::fprintf(stderr, "VQL::ThreadedMailbox::CThreadedMailBox: handler failed: %s\n", what.c_str());
    }

private:
    struct sElement
    {
        std::int32_t Kind;
        Msg Message;
    };

    void ThreadLoop()
    {
        // Published here as well as by Start, so that a handler calling Start or Stop always
        // sees its own thread and never waits for the thread lock.
        m_ThreadId.store(std::this_thread::get_id());
        for (;;)
        {
            m_Pending.Acquire();
            sElement element{kQuit, Msg()};
            {
                std::lock_guard<std::mutex> queueLock(m_QueueLock);
                // Every post queues its element before releasing the semaphore, so this is only
                // empty if the queue were cleared under a running thread, which nothing does.
                if (m_Queue.empty())
                    continue;
                element = std::move(m_Queue.front());
                m_Queue.pop_front();
            }
            if (element.Kind == kQuit)
            {
                l_CallHandler(kQuit, nullptr);
                return;
            }
            if (element.Kind == kMessage)
                l_CallHandler(kMessage, &element.Message);
        }
    }

    void l_CallHandler(std::int32_t kind, Msg* message)
    {
        try
        {
            HandleMessage(kind, message);
        }
        catch (const std::exception& e)
        {
            l_Report(e.what());
        }
        catch (...)
        {
            l_Report("unknown exception");
        }
    }

    void l_Report(const std::string& what)
    {
        try
        {
            ReportHandlerFailure(what);
        }
        catch (...)
        {
        }
    }

    void l_PostElement(std::int32_t kind, const Msg& message)
    {
        std::lock_guard<std::mutex> queueLock(m_QueueLock);
        m_Queue.push_back(sElement{kind, message});
        m_Pending.Release();
    }

    // Empties the queue and the pending count together, under the queue lock.
    void l_TakeQueue(std::deque<sElement>& out)
    {
        std::lock_guard<std::mutex> queueLock(m_QueueLock);
        out.swap(m_Queue);
        m_Pending.Reset();
    }

    void l_Discard(std::deque<sElement>& elements)
    {
        for (sElement& element : elements)
        {
            if (element.Kind != kMessage)
                continue;
            try
            {
                DiscardMessage(element.Message);
            }
            catch (const std::exception& e)
            {
                l_Report(e.what());
            }
            catch (...)
            {
                l_Report("unknown exception");
            }
        }
    }

    bool l_IsMailboxThread() const { return m_ThreadId.load() == std::this_thread::get_id(); }

    std::deque<sElement> m_Queue;
    std::mutex m_QueueLock;
    CSemaphore m_Pending;
    // Guards the thread handle so that concurrent Start/Stop calls cannot both join or replace it.
    std::mutex m_ThreadLock;
    std::thread m_Thread;
    std::atomic<std::thread::id> m_ThreadId{std::thread::id()};
    std::atomic<bool> m_StopRequest{false};
};

} // namespace ThreadedMailbox
} // namespace VQL
