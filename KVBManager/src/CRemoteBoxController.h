#pragma once

#include "CAsyncNotification.h"
#include "CAsyncSnaphsotNotifier.h"
#include "CControl.h"
#include "CKVBManagerCatalog.h"
#include "CObserver.h"
#include "CThreadedMailBox.h"
#include "CTimer.h"
#include "CUSBRemoteBox.h"
#include "CVISAResourceManager.h"

#include <cstdint>
#include <memory>

namespace VQL {

// VISA search expression of the remote box: any USB board, the maker's vendor id, the box's
// product id, any serial number, class RAW.
inline constexpr char RemoteBoxResourcePattern[] = "USB[0-9]+::0x7E51::0x2B94::[0-9]+::RAW";

// Message of the remote-box controller's mailbox.
struct sRemoteBoxControllerMailBoxMsg {
    enum eType : std::int32_t { kTimerTick = 0, kNotification = 1 };

    std::int32_t Type = kTimerTick;
    // The snapshot notification of a kNotification message, owned by the message; null for a tick.
    InstrumentCatalogInterface::CAsyncNotification* Notification = nullptr;
};

// Looks after the optional USB remote box on a thread of its own: every 100 ms it looks for the
// box while none is open, connects it, and trades the state word (application connected,
// instrument operating) for the box's flags, which it writes into RemoteBoxEvent1 / 3. Whether
// the instrument operates comes from the manager catalog's InstrumentOperating. Every failure
// just drops the box; the next poll looks for it again. Owned by the instrument manager, which
// calls the constructor, Start, Stop and the destructor from one thread.
class CRemoteBoxController
    : public ThreadedMailbox::CThreadedMailBox<sRemoteBoxControllerMailBoxMsg> {
public:
    static constexpr std::int64_t kPollPeriodMs = 100;

    // Subscribes to InstrumentOperating at once. Both references must outlive the controller.
    CRemoteBoxController(Instrument::CVISAResourceManager& resourceManager, CKVBManagerCatalog& catalog);
    // Stops and joins the timer and the mailbox thread, then tells an open box that the
    // application is gone (state word with both bits cleared) and closes it. Nothing may write
    // InstrumentOperating any more once the destructor runs: the subscription stays behind.
    virtual ~CRemoteBoxController();

    CRemoteBoxController(const CRemoteBoxController&) = delete;
    CRemoteBoxController& operator=(const CRemoteBoxController&) = delete;

    // Starts the mailbox thread, then the 100 ms poll. Does nothing while running.
    void Start();
    // Stops the poll (timer thread joined), then the mailbox thread (joined). An open box stays
    // open and keeps its state word until the next Start.
    void Stop();

protected:
    // Mailbox thread.
    void HandleMessage(std::int32_t kind, sRemoteBoxControllerMailBoxMsg* message) override;
    // Frees the notification of a message that will never be handled.
    void DiscardMessage(sRemoteBoxControllerMailBoxMsg& message) override;

private:
    // Hand-offs: run on the writer's thread (the notifier) or the timer thread; they only post.
    void l_PostNotification(InstrumentCatalogInterface::CAsyncNotification* notification);
    void l_PostTimerTick();

    // Mailbox thread.
    void l_Poll();
    void l_NewOperatingState(bool operating);
    // Trades the state word for the flags and writes the events they show; throws on failure.
    void l_Exchange();
    void l_DropBox();

    Instrument::CVISAResourceManager& m_ResourceManager;
    InstrumentCatalogInterface::CObserver<bool> m_InstrumentOperating;
    InstrumentCatalogInterface::CControl<bool> m_RemoteBoxEvent1;
    InstrumentCatalogInterface::CControl<bool> m_RemoteBoxEvent3;
    InstrumentCatalogInterface::CAsyncSnaphsotNotifier m_Notifier;
    std::unique_ptr<Instrument::CUSBRemoteBox> m_Box;
    ThreadedMailbox::CTimer m_Timer;
    std::uint32_t m_State = 0;
    std::uint32_t m_Flags = 0;
};

}  // namespace VQL
