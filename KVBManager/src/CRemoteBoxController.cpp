/*
 * Looks for a USB remote box on a timer, keeps its displayed state in step with the operating
 * flag, and forwards its events to the manager catalog. Timer ticks and catalog notifications are
 * both turned into mailbox messages, so the box, the state bits and the flags are handled on the
 * mailbox thread and need no lock here. A failed connection or exchange drops the box, and a later
 * tick searches again.
 */
#include "CRemoteBoxController.h"

#include "CAsyncSnapshotNotification.h"
#include "CException.h"

#include <string>
#include <vector>

namespace VQL {

using InstrumentCatalogInterface::CAsyncNotification;
using InstrumentCatalogInterface::CAsyncSnapshotNotification;
using Instrument::CUSBRemoteBox;
using Failure = CException<CRemoteBoxController>;

CRemoteBoxController::CRemoteBoxController(Instrument::CVISAResourceManager& resourceManager,
                                           CKVBManagerCatalog& catalog)
    : m_ResourceManager(resourceManager),
      m_InstrumentOperating(catalog.InstrumentOperating),
      m_RemoteBoxEvent1(catalog.RemoteBoxEvent1),
      m_RemoteBoxEvent3(catalog.RemoteBoxEvent3),
      m_Notifier([this](CAsyncNotification* n) { l_PostNotification(n); }),
      m_Timer([this] { l_PostTimerTick(); }) {
    m_InstrumentOperating.Subscribe(&m_Notifier);
}

CRemoteBoxController::~CRemoteBoxController() {
    // Join both threads first: from here on this thread is the only user of the box.
    Stop();
    // A last exchange with both bits cleared tells the box that nobody is connected; its result
    // and flags are ignored, as the box is released either way.
    if (m_Box) {
        m_State &= ~(CUSBRemoteBox::kStateConnected | CUSBRemoteBox::kStateOperating);
        m_Box->UpdateState(m_State, m_Flags);
        m_Box.reset();
    }
}

// The mailbox runs before the first tick can be posted; Stop goes the other way round, so that no
// tick follows the mailbox's end.
void CRemoteBoxController::Start() {
    CThreadedMailBox::Start();
    m_Timer.StartPeriodic(kPollPeriodMs);
}

void CRemoteBoxController::Stop() {
    m_Timer.Stop();
    CThreadedMailBox::Stop();
}

void CRemoteBoxController::HandleMessage(std::int32_t kind, sRemoteBoxControllerMailBoxMsg* message) {
    if (kind != kMessage || message == nullptr) return;
    // Owned by the message; deleted on every path.
    std::unique_ptr<CAsyncNotification> notification(message->Notification);
    // Cleared because the local pointer now owns the notification; DiscardMessage would otherwise
    // delete it a second time.
    message->Notification = nullptr;
    switch (message->Type) {
        case sRemoteBoxControllerMailBoxMsg::kTimerTick:
            l_Poll();
            break;
        case sRemoteBoxControllerMailBoxMsg::kNotification:
            // The cast and the read as bool below hold only for this observer's notifications,
            // hence both identity checks.
            if (notification && notification->Notifier() == &m_Notifier &&
                notification->Observer() == &m_InstrumentOperating) {
                const auto& snapshot = static_cast<const CAsyncSnapshotNotification&>(*notification);
                l_NewOperatingState(snapshot.SnapshotAs<bool>());
            }
            break;
        default:
            break;
    }
}

void CRemoteBoxController::DiscardMessage(sRemoteBoxControllerMailBoxMsg& message) {
    delete message.Notification;
    message.Notification = nullptr;
}

// Frees the notification if Post throws. After Post the receiver may already have deleted it, so
// release only gives up the pointer and does not touch the object.
void CRemoteBoxController::l_PostNotification(CAsyncNotification* notification) {
    std::unique_ptr<CAsyncNotification> owned(notification);
    sRemoteBoxControllerMailBoxMsg message;
    message.Type = sRemoteBoxControllerMailBoxMsg::kNotification;
    message.Notification = owned.get();
    Post(message);
    owned.release();
}

void CRemoteBoxController::l_PostTimerTick() {
    Post(sRemoteBoxControllerMailBoxMsg());
}

void CRemoteBoxController::l_Poll() {
    try {
        if (!m_Box) {
            // An empty list, whatever the search reported, simply means no box.
            std::vector<std::string> names;
            m_ResourceManager.FindResourceNames(names, RemoteBoxResourcePattern);
            if (names.empty()) return;
            // With several boxes present the first name is taken. m_Box is set before Connect, so
            // a failure must reset it, or the next tick would skip connecting.
            m_Box = std::make_unique<CUSBRemoteBox>(m_ResourceManager, names.front());
            if (!m_Box->Connect()) throw Failure("Could not connect the remote box", VQL_LOCATION);
            // Operating is shown again only at the next write of InstrumentOperating.
            m_State = (m_State & ~CUSBRemoteBox::kStateOperating) | CUSBRemoteBox::kStateConnected;
            l_Exchange();
        }
        l_Exchange();
    } catch (const Failure&) {
        l_DropBox();
    }
}

void CRemoteBoxController::l_NewOperatingState(bool operating) {
    // Without a box the value is not remembered.
    if (!m_Box) return;
    if (operating) {
        m_State |= CUSBRemoteBox::kStateOperating;
    } else {
        m_State &= ~CUSBRemoteBox::kStateOperating;
    }
    try {
        l_Exchange();
    } catch (const Failure&) {
        l_DropBox();
    }
}

void CRemoteBoxController::l_Exchange() {
    // Throws before the flags are examined, so a failed exchange forwards no events.
    if (!m_Box->UpdateState(m_State, m_Flags)) {
        throw Failure("Could not exchange the remote box state", VQL_LOCATION);
    }
    // Forwarded after every exchange, so that an event the box reports only once is not lost.
    if (m_Flags & CUSBRemoteBox::kFlagEvent3) m_RemoteBoxEvent3.Set(true);
    // Tested independently of event 3: an exchange reporting both sets both, event 3 first.
    if (m_Flags & CUSBRemoteBox::kFlagEvent1) m_RemoteBoxEvent1.Set(true);
}

void CRemoteBoxController::l_DropBox() {
    m_Box.reset();
}

}  // namespace VQL
