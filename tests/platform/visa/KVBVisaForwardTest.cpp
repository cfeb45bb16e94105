// With KVBTOOL_VISA_LIBRARY set, every call goes to the named library.
#include <visa.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{
// The same executable runs with a loadable and with a missing library.
bool LibraryExists()
{
    // Null is tested first because access needs a path. Only read permission is checked, and the
    // library isn't loaded here.
    const char* path = std::getenv("KVBTOOL_VISA_LIBRARY");
    return path != nullptr && ::access(path, R_OK) == 0;
}
} // namespace

TEST(Forwarding, EveryCallReachesTheVendorLibrary)
{
    // GTEST_SKIP leaves the test at once. Both tests ask LibraryExists with opposite sense, so a
    // run carries out one and skips the other.
    if (!LibraryExists())
        GTEST_SKIP() << "run without a loadable vendor library";
    ViSession rm = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(rm, 77u);
    ViFindList list = 0;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, "?*", &list, &count, desc), VI_SUCCESS);
    // The fake puts the search expression into its answer, so this checks the argument on its way
    // in and the buffer on its way out.
    EXPECT_STREQ(desc, "VENDOR::?*");
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    ViUInt16 type = 0;
    ViUInt16 number = 0;
    ViChar rsrcClass[VI_FIND_BUFLEN];
    ViChar expanded[VI_FIND_BUFLEN];
    ViChar alias[VI_FIND_BUFLEN];
    ASSERT_EQ(viParseRsrcEx(rm, "x", &type, &number, rsrcClass, expanded, alias), VI_SUCCESS);
    EXPECT_EQ(type, 42);
    EXPECT_STREQ(alias, "vendor");
    ViSession vi = 0;
    ASSERT_EQ(viOpen(rm, "USB0::0x7E51::0x1C8E::73100042::INSTR", VI_EXCLUSIVE_LOCK, 5, &vi), VI_SUCCESS);
    // The fake returns 100 plus the timeout, so 105 shows that the 5 reached it.
    EXPECT_EQ(vi, 105u);
    const std::string command = "*IDN?";
    ViUInt32 written = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(command.data()), 5, &written), VI_SUCCESS);
    ViByte buffer[64];
    ASSERT_EQ(viRead(vi, buffer, sizeof buffer, &count), VI_SUCCESS_TERM_CHAR);
    // The string is built from the returned count, as the fake adds no terminating null.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "vendor:*IDN?");
    ViUInt16 stb = 0;
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x5A);
    // The fake gives unusual status codes here and below, so a forwarding layer that returned a
    // plain VI_SUCCESS would be noticed.
    EXPECT_EQ(viLock(vi, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS_NESTED_SHARED);
    EXPECT_EQ(viUnlock(vi), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(viClear(vi), VI_ERROR_IO);
    ViUInt32 timeout = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 4321u);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 1), VI_SUCCESS);
    ViChar text[VI_FIND_BUFLEN];
    EXPECT_EQ(viStatusDesc(vi, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "vendor text");
    // Calls the vendor library does not have.
    ViByte byte = 0;
    ViUInt16 received = 0;
    // The fake exports neither control call, so this status must come from the forwarding side and
    // not from the library.
    EXPECT_EQ(viUsbControlIn(vi, 0xC0, 0xFF, 0x370B, 0, 1, &byte, &received), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viUsbControlOut(vi, 0x41, 2, 2, 0, 0, nullptr), VI_ERROR_NSUP_OPER);

    // The calls beyond message I/O, each with its arguments (the fake's next read echoes them).
    auto noted = [&] {
        // Reading doesn't change the fake's record, but the next noted call replaces it, so each
        // check must directly follow its call.
        ViByte reply[128];
        ViUInt32 n = 0;
        EXPECT_EQ(viRead(vi, reply, sizeof reply, &n), VI_SUCCESS_TERM_CHAR);
        return std::string(reinterpret_cast<char*>(reply), n);
    };
    EXPECT_EQ(viParseRsrc(rm, "y", &type, &number), VI_SUCCESS);
    // The variables still hold 42 and 3 from viParseRsrcEx, so 43 and 4 prove that this call wrote
    // them.
    EXPECT_EQ(type, 43);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(noted(), "vendor:viParseRsrc 77 y");
    EXPECT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, 7), VI_SUCCESS_EVENT_EN);
    // The record is decimal: session 105, the event type, VI_QUEUE as 1, then the context 7.
    EXPECT_EQ(noted(), "vendor:viEnableEvent 105 " + std::to_string(VI_EVENT_SERVICE_REQ) + " 1 7");
    EXPECT_EQ(viDisableEvent(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS_EVENT_DIS);
    // VI_ALL_MECH is 0xFFFF, which must arrive as 65535 and not as a negative number.
    EXPECT_EQ(noted(), "vendor:viDisableEvent 105 " + std::to_string(VI_ALL_ENABLED_EVENTS) + " 65535");
    EXPECT_EQ(viDiscardEvents(vi, VI_EVENT_EXCEPTION, VI_QUEUE), VI_SUCCESS_QUEUE_EMPTY);
    EXPECT_EQ(noted(), "vendor:viDiscardEvents 105 " + std::to_string(VI_EVENT_EXCEPTION) + " 1");
    ViEventType eventType = 0;
    ViEvent context = 0;
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_IO_COMPLETION, 250, &eventType, &context), VI_SUCCESS);
    EXPECT_EQ(eventType, VI_EVENT_IO_COMPLETION);
    EXPECT_EQ(context, 99u);
    EXPECT_EQ(noted(), "vendor:viWaitOnEvent 105 " + std::to_string(VI_EVENT_IO_COMPLETION) + " 250");
    EXPECT_EQ(viFlush(vi, VI_READ_BUF | VI_WRITE_BUF), VI_ERROR_INV_MASK);
    // VI_READ_BUF is 1 and VI_WRITE_BUF is 2, so the combined mask is 3.
    EXPECT_EQ(noted(), "vendor:viFlush 105 3");
    EXPECT_EQ(viSetBuf(vi, VI_IO_IN_BUF, 4096), VI_WARN_NSUP_BUF);
    EXPECT_EQ(noted(), "vendor:viSetBuf 105 16 4096");
    EXPECT_EQ(viAssertTrigger(vi, VI_TRIG_PROT_SYNC), VI_ERROR_INV_PROT);
    EXPECT_EQ(noted(), "vendor:viAssertTrigger 105 5");
    ViUInt32 moved = 0;
    EXPECT_EQ(viReadToFile(vi, "/in.bin", 10, &moved), VI_ERROR_FILE_IO);
    // The fake stores half the requested count here and a quarter in the next call. The counts
    // must come through although both calls return errors.
    EXPECT_EQ(moved, 5u);
    EXPECT_EQ(noted(), "vendor:viReadToFile 105 10 /in.bin");
    EXPECT_EQ(viWriteFromFile(vi, "/out.bin", 8, &moved), VI_ERROR_FILE_ACCESS);
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(noted(), "vendor:viWriteFromFile 105 8 /out.bin");
    EXPECT_EQ(viClose(vi), VI_SUCCESS_EVENT_DIS);
}

// A library that can't be loaded must give an error from each call, without a fallback to the
// simulated bench.
TEST(MissingVendorLibrary, EveryCallFails)
{
    if (LibraryExists())
        GTEST_SKIP() << "run with a loadable vendor library";
    ViSession rm = 0;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
    ViUInt16 stb = 0;
    // No session was opened, so 1 is an arbitrary handle. The missing library has to be reported
    // whatever the handle is.
    EXPECT_EQ(viReadSTB(1, &stb), VI_ERROR_LIBRARY_NFOUND);
    ViChar text[VI_FIND_BUFLEN];
    // Even the text for a status code isn't available without the library.
    EXPECT_EQ(viStatusDesc(0, VI_ERROR_TMO, text), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(viDisableEvent(1, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(viFlush(1, VI_READ_BUF), VI_ERROR_LIBRARY_NFOUND);
}
