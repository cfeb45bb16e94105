// Sessions, search, parsing, attributes, locks and time-outs through the VISA C interface.
#include "KVBVisaTestClient.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace KVBVisaTest;
using KVBSim::KVBSimBench;

namespace
{
// Adds no sessions of its own. Lifetime is what many of these tests examine, so they open and
// close their sessions themselves.
class SessionTest : public BenchTest
{
};

// Built before the library's first VISA call, destroyed after main returns: like an
// application object whose destructor closes its sessions at exit.
struct SessionsClosedAtExit
{
    ViSession Rm = VI_NULL;
    ViSession Vi = VI_NULL;
    ~SessionsClosedAtExit()
    {
        // The handles are still VI_NULL if the test that fills them did not run, for example
        // because of a test filter.
        if (Vi == VI_NULL)
            return;
        ViUInt32 written = 0;
        // Four separate characters, so no terminating zero is part of the array.
        const ViByte command[] = {'*', 'C', 'L', 'S'};
        // The bench was reset after the test, so the unit is gone; the calls must still answer.
        if (viWrite(Vi, command, 4, &written) != VI_ERROR_CONN_LOST || viClose(Vi) != VI_SUCCESS ||
            viClose(Rm) != VI_SUCCESS)
            std::abort();
    }
} g_closedAtExit;

// Returns the matching names in the order the library delivers them, or an empty vector if the
// search fails. Callers that need the reason pass status.
std::vector<std::string> Find(ViSession rm, const std::string& expression, ViStatus* status = nullptr)
{
    std::vector<std::string> found;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN];
    const ViStatus first = viFindRsrc(rm, expression.c_str(), &list, &count, desc);
    if (status)
        *status = first;
    if (first != VI_SUCCESS)
        return found;
    found.push_back(desc);
    // viFindRsrc has already delivered the first match, so viFindNext is called count - 1 times.
    // With two matches it succeeds once, and the extra call after the loop must report that the
    // list is used up.
    for (ViUInt32 i = 1; i < count; ++i)
    {
        EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
        found.push_back(desc);
    }
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    // The find list is an object with a handle of its own and has to be closed like a session.
    EXPECT_EQ(viClose(list), VI_SUCCESS);
    return found;
}
} // namespace

TEST_F(SessionTest, SessionsCanBeClosedFromStaticDestructors)
{
    // Opened here, used and closed by g_closedAtExit's destructor when the process ends.
    ASSERT_EQ(viOpenDefaultRM(&g_closedAtExit.Rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(g_closedAtExit.Rm, kMainUnit, VI_NO_LOCK, 0, &g_closedAtExit.Vi), VI_SUCCESS);
}

TEST_F(SessionTest, IdentificationAndCompletionQuery)
{
    const ViSession rm = OpenRM();
    const ViSession vi = Open(rm, kMainUnit, VI_EXCLUSIVE_LOCK);
    EXPECT_EQ(Query(vi, "*IDN?"), "Vorquell,RQ7310,73100042,2.4.1\n");
    // *CLS returns nothing, so the reply holds only the answer to *OPC?.
    EXPECT_EQ(Query(vi, "*CLS;*OPC?"), "1\n");
    // Answers to queries in one message are joined by ';' and share a single newline at the end.
    EXPECT_EQ(Query(vi, "*IDN?;*OPC?"), "Vorquell,RQ7310,73100042,2.4.1;1\n");
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST_F(SessionTest, SearchDefaultBench)
{
    const ViSession rm = OpenRM();
    // In a VISA search expression '?' stands for any one character and '*' repeats what precedes
    // it, so "?*" matches every name.
    EXPECT_EQ(Find(rm, "?*"), (std::vector<std::string>{kMainUnit, kRemoteBox}));
    EXPECT_EQ(Find(rm, "?*INSTR"), (std::vector<std::string>{kMainUnit}));
    EXPECT_EQ(Find(rm, "USB[0-9]+::0x7E51::0x2B94::[0-9]+::RAW"), (std::vector<std::string>{kRemoteBox}));
    // Letters match regardless of case, in the hex digits as well as in the keyword.
    EXPECT_EQ(Find(rm, "usb?*::0x7e51::0x1c8e::?*"), (std::vector<std::string>{kMainUnit}));
    // The unit's serial number ends in 2, the one character this set excludes.
    EXPECT_EQ(Find(rm, "USB0::0x7E51::0x1C8E::7310004[^2]::INSTR"), std::vector<std::string>{});
    EXPECT_EQ(Find(rm, "(ASRL|TCPIP)?*"), std::vector<std::string>{});
    ViStatus status = VI_SUCCESS;
    Find(rm, "GPIB?*", &status);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    // '*' with nothing before it to repeat and an unclosed '[' are errors in the expression. They
    // must be told apart from a valid expression without a match, such as the GPIB search above.
    Find(rm, "*", &status);
    EXPECT_EQ(status, VI_ERROR_INV_EXPR);
    Find(rm, "USB[0-9", &status);
    EXPECT_EQ(status, VI_ERROR_INV_EXPR);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST_F(SessionTest, BackslashTakesTheNextCharacterLiterally)
{
    const ViSession rm = OpenRM();
    // A backslash before a letter or digit is that letter or digit, not a regular-expression class,
    // back-reference or word-boundary assertion.
    EXPECT_EQ(Find(rm, "USB0::0x7E51::0x1C8E::7310004\\2::INSTR"), (std::vector<std::string>{kMainUnit}));
    // Each "\\" in the source is one backslash in the expression. This one therefore reads as
    // "USB?*RAW".
    EXPECT_EQ(Find(rm, "\\USB?*\\RAW"), (std::vector<std::string>{kRemoteBox}));
    // The set holds just the letter d, and the serial number starts with 7. In the next search \d+
    // likewise means one or more letters d, not digits.
    EXPECT_EQ(Find(rm, "USB0::0x7E51::0x1C8E::[\\d]?*"), std::vector<std::string>{});
    EXPECT_EQ(Find(rm, "USB0::0x7E51::0x2B94::\\d+::RAW"), std::vector<std::string>{});
    EXPECT_EQ(Find(rm, "US\\B?*"), (std::vector<std::string>{kMainUnit, kRemoteBox}));
    EXPECT_EQ(Find(rm, "?*\\:\\:R\\A\\W"), (std::vector<std::string>{kRemoteBox}));
    // The escaped '?' is a literal question mark, which neither resource name contains.
    EXPECT_EQ(Find(rm, "?*\\??*"), std::vector<std::string>{});
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST_F(SessionTest, ParseResourceNames)
{
    const ViSession rm = OpenRM();
    // One name with the expected results. Rows that expect an error leave the other fields at zero
    // or empty, since the loop does not look at them.
    struct Case
    {
        const char* Name;
        ViStatus Status;
        ViUInt16 Type;
        ViUInt16 Number;
        const char* Class;
        const char* Expanded;
    };
    // Short names are completed: a missing interface number becomes 0, a missing class INSTR, a
    // missing LAN device inst0. Keywords come back in upper case, but a serial device path keeps
    // its spelling. Decimal ids turn into hex: 32337 is 0x7E51 and 7310 is 0x1C8E.
    const Case cases[] = {
        {kMainUnit, VI_SUCCESS, VI_INTF_USB, 0, "INSTR", kMainUnit},
        {kRemoteBox, VI_SUCCESS, VI_INTF_USB, 0, "RAW", kRemoteBox},
        {"usb::0x7E51::0x1C8E::123", VI_SUCCESS, VI_INTF_USB, 0, "INSTR", "USB0::0x7E51::0x1C8E::123::INSTR"},
        {"USB2::0x7E51::0x1C8E::123::0::instr", VI_SUCCESS, VI_INTF_USB, 2, "INSTR",
         "USB2::0x7E51::0x1C8E::123::0::INSTR"},
        {"TCPIP0::10.0.0.5::inst0::INSTR", VI_SUCCESS, VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::10.0.0.5::inst0::INSTR"},
        {"TCPIP::10.0.0.5", VI_SUCCESS, VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::10.0.0.5::inst0::INSTR"},
        {"TCPIP1::10.0.0.5::5025::SOCKET", VI_SUCCESS, VI_INTF_TCPIP, 1, "SOCKET", "TCPIP1::10.0.0.5::5025::SOCKET"},
        {"ASRL3::INSTR", VI_SUCCESS, VI_INTF_ASRL, 3, "INSTR", "ASRL3::INSTR"},
        {"ASRL259", VI_SUCCESS, VI_INTF_ASRL, 259, "INSTR", "ASRL259::INSTR"},
        {"ASRL/dev/ttyUSB0::INSTR", VI_SUCCESS, VI_INTF_ASRL, 0, "INSTR", "ASRL/dev/ttyUSB0::INSTR"},
        {"asrl/dev/ttyS0", VI_SUCCESS, VI_INTF_ASRL, 0, "INSTR", "ASRL/dev/ttyS0::INSTR"},
        {"ASRL/::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        {"ASRL/dev/ttyS0::RAW", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        {"GPIB0::12::INSTR", VI_SUCCESS, VI_INTF_GPIB, 0, "INSTR", "GPIB0::12::INSTR"},
        // Manufacturer id and model code are numbers: decimal and hex forms name the same device.
        {"USB0::32337::7310::73100042::INSTR", VI_SUCCESS, VI_INTF_USB, 0, "INSTR", kMainUnit},
        {"usb0::0x7e51::0x1c8e::73100042::instr", VI_SUCCESS, VI_INTF_USB, 0, "INSTR", kMainUnit},
        {"USB0::0x7E51::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        {"USB0::0xZZ::0x1C8E::1::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        {"FOO0::1::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        {"ASRL3::::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        {"", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
        {"NoSuchAlias", VI_ERROR_RSRC_NFOUND, 0, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        // The outputs start with values that no row expects, so a result the call did not write
        // shows up. The alias, for instance, must change from "x" to an empty string.
        ViUInt16 type = 0xFFFF;
        ViUInt16 number = 0xFFFF;
        ViChar rsrcClass[VI_FIND_BUFLEN] = "";
        ViChar expanded[VI_FIND_BUFLEN] = "";
        ViChar alias[VI_FIND_BUFLEN] = "x";
        const ViStatus status = viParseRsrcEx(rm, c.Name, &type, &number, rsrcClass, expanded, alias);
        EXPECT_EQ(status, c.Status) << c.Name;
        if (status != VI_SUCCESS)
            continue;
        EXPECT_EQ(type, c.Type) << c.Name;
        EXPECT_EQ(number, c.Number) << c.Name;
        EXPECT_STREQ(rsrcClass, c.Class) << c.Name;
        EXPECT_STREQ(expanded, c.Expanded) << c.Name;
        EXPECT_STREQ(alias, "") << c.Name;
    }
    // An invalid session is reported as such even though all the output pointers are null.
    EXPECT_EQ(viParseRsrcEx(VI_NULL, kMainUnit, nullptr, nullptr, nullptr, nullptr, nullptr), VI_ERROR_INV_OBJECT);
    // Opened with decimal and 0X forms, the session still reports the normalized name.
    const ViSession vi = Open(rm, "USB0::32337::0X1C8E::73100042::INSTR");
    ViChar name[VI_FIND_BUFLEN] = "";
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, kMainUnit);
    EXPECT_EQ(Query(vi, "*IDN?"), "Vorquell,RQ7310,73100042,2.4.1\n");
    viClose(rm);
}

TEST_F(SessionTest, AliasesAndExtraInterfaces)
{
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "555", "alias": "Magnet",
        "resources": ["USB0::0x7E51::0x1C8E::555::INSTR", "TCPIP0::10.0.0.5::inst0::INSTR", "ASRL3::INSTR"]}],
        "remoteBoxes": []})");
    const ViSession rm = OpenRM();
    // The matches follow the order of the resources in the JSON.
    EXPECT_EQ(Find(rm, "?*INSTR"), (std::vector<std::string>{"USB0::0x7E51::0x1C8E::555::INSTR",
                                                              "TCPIP0::10.0.0.5::inst0::INSTR", "ASRL3::INSTR"}));
    ViUInt16 type = 0;
    ViUInt16 number = 0;
    ViChar rsrcClass[VI_FIND_BUFLEN];
    ViChar expanded[VI_FIND_BUFLEN];
    ViChar alias[VI_FIND_BUFLEN];
    // An alias resolves to the first resource of its unit, here the USB one. In the other
    // direction, the serial name parsed below yields the same alias.
    ASSERT_EQ(viParseRsrcEx(rm, "Magnet", &type, &number, rsrcClass, expanded, alias), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_USB);
    EXPECT_STREQ(expanded, "USB0::0x7E51::0x1C8E::555::INSTR");
    EXPECT_STREQ(alias, "Magnet");
    ASSERT_EQ(viParseRsrcEx(rm, "ASRL3::INSTR", &type, &number, rsrcClass, expanded, alias), VI_SUCCESS);
    EXPECT_STREQ(alias, "Magnet");
    // Every interface reaches the same unit; the alias opens it too.
    for (const char* name : {"TCPIP::10.0.0.5::INSTR", "asrl3::instr", "Magnet"})
    {
        // The shortened LAN name and the lower-case serial name are completed in the same way as
        // in viParseRsrcEx before the unit is looked up.
        const ViSession vi = Open(rm, name);
        EXPECT_EQ(Query(vi, "*IDN?"), "Vorquell,RQ7310,555,2.4.1\n") << name;
        ViChar text[VI_FIND_BUFLEN];
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_CLASS, text), VI_SUCCESS);
        EXPECT_STREQ(text, "INSTR");
        viClose(vi);
    }
    viClose(rm);
}

// A serial main unit under both resource forms: the interface number and the Linux device path.
TEST_F(SessionTest, SerialMainUnitUnderBothForms)
{
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "556",
        "resources": ["ASRL3::INSTR", "ASRL/dev/ttyUSB0::INSTR"]}], "remoteBoxes": []})");
    const ViSession rm = OpenRM();
    EXPECT_EQ(Find(rm, "ASRL?*INSTR"), (std::vector<std::string>{"ASRL3::INSTR", "ASRL/dev/ttyUSB0::INSTR"}));
    // The last name has the device path in lower case: opening ignores case there too, although
    // parsing preserves it.
    for (const char* name : {"ASRL3::INSTR", "ASRL/dev/ttyUSB0::INSTR", "asrl/dev/ttyusb0::instr"})
    {
        const ViSession vi = Open(rm, name);
        EXPECT_EQ(Query(vi, "*IDN?"), "Vorquell,RQ7310,556,2.4.1\n") << name;
        viClose(vi);
    }
    ViSession vi = VI_NULL;
    // The path is well formed but no unit has it, so the error is "not found" and not "invalid
    // name".
    EXPECT_EQ(viOpen(rm, "ASRL/dev/ttyUSB1::INSTR", VI_NULL, VI_NULL, &vi), VI_ERROR_RSRC_NFOUND);
    viClose(rm);
}

TEST_F(SessionTest, InvalidAndClosedSessions)
{
    ViByte buffer[8] = {};
    ViUInt32 count = 0;
    ViUInt16 stb = 0;
    // 0xDEAD was not returned by any open call, so each operation must reject it before it does
    // anything else.
    EXPECT_EQ(viWrite(0xDEAD, buffer, 1, &count), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viRead(0xDEAD, buffer, 1, &count), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viReadSTB(0xDEAD, &stb), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(0xDEAD), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viOpenDefaultRM(nullptr), VI_ERROR_INV_PARAMETER);

    const ViSession rm = OpenRM();
    ViSession vi = VI_NULL;
    // Four ways for an open to fail, each with its own code: a valid name without a device, a
    // malformed name, an unknown access mode and an invalid resource manager.
    EXPECT_EQ(viOpen(rm, "USB0::0x7E51::0x1C8E::1::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viOpen(rm, "USB0::garbage", VI_NO_LOCK, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(viOpen(rm, kMainUnit, 0x40, 0, &vi), VI_ERROR_INV_ACC_MODE);
    EXPECT_EQ(viOpen(0xDEAD, kMainUnit, VI_NO_LOCK, 0, &vi), VI_ERROR_INV_OBJECT);
    // Operations of an instrument session on the resource manager.
    EXPECT_EQ(viWrite(rm, buffer, 1, &count), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viLock(rm, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_NSUP_OPER);

    vi = Open(rm, kMainUnit);
    EXPECT_EQ(viRead(vi, nullptr, 4, &count), VI_ERROR_USER_BUF);
    EXPECT_EQ(viReadSTB(vi, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    // A closed handle stays invalid: neither a write nor a second close may reach the old session.
    EXPECT_EQ(Write(vi, "*IDN?"), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(vi), VI_ERROR_INV_OBJECT);

    // Closing the resource manager closes what was opened through it.
    const ViSession child = Open(rm, kMainUnit);
    ViFindList list = VI_NULL;
    ViUInt32 found = 0;
    ViChar desc[VI_FIND_BUFLEN];
    // The find list belongs to the resource manager just as the child session does, so closing the
    // manager must invalidate both.
    ASSERT_EQ(viFindRsrc(rm, "?*", &list, &found, desc), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(viReadSTB(child, &stb), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindRsrc(rm, "?*", &list, &found, desc), VI_ERROR_INV_OBJECT);
}

TEST_F(SessionTest, Attributes)
{
    const ViSession rm = OpenRM();
    const ViSession vi = Open(rm, kMainUnit);
    ViUInt32 timeout = 0;
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    // The default time-out is 2000 ms. The timing limits of 1500 ms in later tests rely on it.
    EXPECT_EQ(timeout, 2000u);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 10u);

    // viGetAttribute writes through an untyped pointer, so the variable must have exactly the
    // attribute's type. One that is too narrow would have its neighbours overwritten.
    ViUInt8 termChar = 0;
    // 7 is neither VI_TRUE nor VI_FALSE, so the check shows that the call stored something.
    ViBoolean flag = 7;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TERMCHAR, &termChar), VI_SUCCESS);
    EXPECT_EQ(termChar, '\n');
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TERMCHAR_EN, &flag), VI_SUCCESS);
    EXPECT_EQ(flag, VI_FALSE);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_SEND_END_EN, &flag), VI_SUCCESS);
    EXPECT_EQ(flag, VI_TRUE);
    // Three kinds of refusal follow: a value outside the attribute's range (2 is no boolean, 0x100
    // does not fit in one character), a read-only attribute and an unknown attribute.
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, 2), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, 0x100), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_RSRC_CLASS, 0), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viSetAttribute(vi, 0x3FFF7777, 0), VI_ERROR_NSUP_ATTR);

    ViChar text[VI_FIND_BUFLEN];
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_NAME, text), VI_SUCCESS);
    EXPECT_STREQ(text, kMainUnit);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_CLASS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "INSTR");
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_USB_SERIAL_NUM, text), VI_SUCCESS);
    EXPECT_STREQ(text, "73100042");
    ViUInt16 value16 = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &value16), VI_SUCCESS);
    EXPECT_EQ(value16, VI_INTF_USB);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_NUM, &value16), VI_SUCCESS);
    EXPECT_EQ(value16, 0);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MANF_ID, &value16), VI_SUCCESS);
    EXPECT_EQ(value16, 0x7E51);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_MODEL_CODE, &value16), VI_SUCCESS);
    EXPECT_EQ(value16, 0x1C8E);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_USER_BUF);
    // The resource manager carries no time-out; asking for one is an unsupported attribute, not an
    // invalid session.
    EXPECT_EQ(viGetAttribute(rm, VI_ATTR_TMO_VALUE, &timeout), VI_ERROR_NSUP_ATTR);
    ViUInt32 version = 0;
    EXPECT_EQ(viGetAttribute(rm, VI_ATTR_RSRC_SPEC_VERSION, &version), VI_SUCCESS);
    EXPECT_NE(version, 0u);
    viClose(rm);
}

TEST_F(SessionTest, StatusDescriptions)
{
    ViChar text[VI_FIND_BUFLEN];
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "VI_ERROR_TMO: Timeout expired before operation completed.");
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_SUCCESS_NESTED_EXCLUSIVE, text), VI_SUCCESS);
    // Only the symbolic name is looked for, so the wording behind it may change without breaking
    // the test.
    EXPECT_NE(std::strstr(text, "VI_SUCCESS_NESTED_EXCLUSIVE"), nullptr);
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_ERROR_RSRC_NFOUND, text), VI_SUCCESS);
    EXPECT_NE(std::strstr(text, "VI_ERROR_RSRC_NFOUND"), nullptr);
    // An unknown code gives a warning and still fills in the text. The cast is there because the
    // constant does not fit in a signed 32-bit status.
    EXPECT_EQ(viStatusDesc(VI_NULL, static_cast<ViStatus>(0xBFFF7777), text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "Unknown status code 0xBFFF7777.");
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_SUCCESS, nullptr), VI_ERROR_USER_BUF);
}

TEST_F(SessionTest, ReadWithNothingPendingTimesOut)
{
    const ViSession rm = OpenRM();
    const ViSession vi = Open(rm, kMainUnit);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 50), VI_SUCCESS);
    ViByte buffer[16];
    // Starts at 99 to show that a read that times out sets the count to 0.
    ViUInt32 count = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(viRead(vi, buffer, sizeof buffer, &count), VI_ERROR_TMO);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(count, 0u);
    // The lower limit leaves 5 ms for timer granularity. The upper one lies below the 2000 ms
    // default, so it would catch a read that ignored the 50 ms set above.
    EXPECT_GE(elapsed, std::chrono::milliseconds(45));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
    // The unit reports the read it could not answer.
    EXPECT_EQ(Errors(vi), (std::vector<std::string>{"-420,\"Query UNTERMINATED\""}));
    // A zero-byte read returns at once.
    EXPECT_EQ(viRead(vi, buffer, 0, &count), VI_SUCCESS_MAX_CNT);
    viClose(rm);
}

TEST_F(SessionTest, ReadInPiecesAndTermChar)
{
    const ViSession rm = OpenRM();
    const ViSession vi = Open(rm, kMainUnit);
    ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
    ViByte buffer[64];
    ViUInt32 count = 0;
    // The buffer limit of 8 is exactly the length of the first field. The status says that the
    // count was reached, not that the message has ended.
    ASSERT_EQ(viRead(vi, buffer, 8, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "Vorquell");
    ViUInt16 stb = 0;
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    // 0x10 is the message-available bit. It stays set while the rest of the reply waits and clears
    // once the reply has been read to its end.
    EXPECT_TRUE(stb & 0x10);
    ASSERT_EQ(viRead(vi, buffer, sizeof buffer, &count), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), ",RQ7310,73100042,2.4.1\n");
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_FALSE(stb & 0x10);

    // With the termination character enabled a read stops behind it.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(Write(vi, "*IDN?"), VI_SUCCESS);
    // The terminating comma is delivered as part of the data, so nine characters arrive. The rest
    // of the reply is left unread and goes with the session.
    ASSERT_EQ(viRead(vi, buffer, sizeof buffer, &count), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "Vorquell,");
    viClose(rm);
}

TEST_F(SessionTest, ExclusiveLocksNest)
{
    const ViSession rm = OpenRM();
    // The open itself takes the first lock. The two viLock calls raise the depth to 3 and the two
    // unlocks lower it to 1, so the resource is still held while the other sessions try to get in.
    const ViSession owner = Open(rm, kMainUnit, VI_EXCLUSIVE_LOCK);
    const ViSession other = Open(rm, kMainUnit);
    ViAccessMode state = 99;
    EXPECT_EQ(viGetAttribute(owner, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK));
    // Opened with the lock: every further lock nests.
    EXPECT_EQ(viLock(owner, VI_EXCLUSIVE_LOCK, 100, nullptr, nullptr), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(viLock(owner, VI_EXCLUSIVE_LOCK, 100, nullptr, nullptr), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(viUnlock(owner), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(viUnlock(owner), VI_SUCCESS_NESTED_EXCLUSIVE);

    // Another session is kept out of the resource.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 50, nullptr, nullptr), VI_ERROR_TMO);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_EQ(Write(other, "*IDN?"), VI_ERROR_RSRC_LOCKED);
    ViUInt16 stb = 0;
    // Even a status byte read is refused, so a session without the lock cannot poll the unit.
    EXPECT_EQ(viReadSTB(other, &stb), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viUnlock(other), VI_ERROR_SESN_NLOCKED);
    ViSession third = VI_NULL;
    // An open that cannot get its lock reports a locked resource, whereas viLock reports a
    // time-out in the same situation.
    EXPECT_EQ(viOpen(rm, kMainUnit, VI_EXCLUSIVE_LOCK, 20, &third), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Query(owner, "*IDN?"), "Vorquell,RQ7310,73100042,2.4.1\n");

    // Released: the other session gets in; a waiting lock is granted when the owner lets go.
    EXPECT_EQ(viUnlock(owner), VI_SUCCESS);
    // The unlock before this one released the last level, so one more has nothing to release.
    EXPECT_EQ(viUnlock(owner), VI_ERROR_SESN_NLOCKED);
    EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 100, nullptr, nullptr), VI_SUCCESS);
    // The initial status marks "viLock has not returned yet"; the check after the sleep relies on
    // that.
    std::atomic<ViStatus> waited{VI_ERROR_SYSTEM_ERROR};
    std::thread waiter([&] { waited = viLock(owner, VI_EXCLUSIVE_LOCK, 5000, nullptr, nullptr); });
    // Gives the thread time to start waiting before the lock is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(waited.load(), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(viUnlock(other), VI_SUCCESS);
    waiter.join();
    EXPECT_EQ(waited.load(), VI_SUCCESS);
    // Closing a session releases its locks.
    EXPECT_EQ(viClose(owner), VI_SUCCESS);
    // With a time-out of 0 the lock must be free at this moment, so nothing of the closed
    // session's lock may remain.
    EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    viClose(rm);
}

TEST_F(SessionTest, SharedLocksWithKeys)
{
    const ViSession rm = OpenRM();
    const ViSession a = Open(rm, kMainUnit);
    const ViSession b = Open(rm, kMainUnit);
    const ViSession c = Open(rm, kMainUnit);
    ViChar key[VI_FIND_BUFLEN] = "";
    ASSERT_EQ(viLock(a, VI_SHARED_LOCK, 0, "bench", key), VI_SUCCESS);
    EXPECT_STREQ(key, "bench");
    // The same session locking again nests. A second session with the same key, as in the next
    // call, gets a first lock of its own and so plain VI_SUCCESS.
    EXPECT_EQ(viLock(a, VI_SHARED_LOCK, 0, "bench", key), VI_SUCCESS_NESTED_SHARED);
    EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 0, "bench", key), VI_SUCCESS);
    // A different key does not join the shared lock; the call waits out its 10 ms.
    EXPECT_EQ(viLock(c, VI_SHARED_LOCK, 10, "other", key), VI_ERROR_TMO);
    EXPECT_EQ(Write(c, "*IDN?"), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Query(b, "*IDN?"), "Vorquell,RQ7310,73100042,2.4.1\n");
    // A shared lock cannot be raised to an exclusive one while another session shares it.
    EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 10, nullptr, nullptr), VI_ERROR_TMO);
    EXPECT_EQ(viLock(a, 7, 10, nullptr, nullptr), VI_ERROR_INV_LOCK_TYPE);
    // a had locked twice, so its first unlock still reports nesting and the second releases it.
    EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_SHARED);
    EXPECT_EQ(viUnlock(a), VI_SUCCESS);
    EXPECT_EQ(viUnlock(b), VI_SUCCESS);
    // Succeeds without waiting because a and b have both let go by now.
    EXPECT_EQ(viLock(c, VI_SHARED_LOCK, 0, nullptr, key), VI_SUCCESS);
    EXPECT_STRNE(key, "");
    viClose(rm);
}

// Several threads with sessions of their own: exchanges under the exclusive lock never mix.
TEST_F(SessionTest, ConcurrentLockedExchanges)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while the threads run. Everything
        // else is shared by reference, so the threads must be joined before the function returns.
        threads.emplace_back([&, t] {
            ViSession rm = VI_NULL;
            ViSession vi = VI_NULL;
            if (viOpenDefaultRM(&rm) != VI_SUCCESS || viOpen(rm, kMainUnit, VI_NO_LOCK, 0, &vi) != VI_SUCCESS)
            {
                ++failures;
                return;
            }
            for (int i = 0; i < kRounds; ++i)
            {
                // Without the lock the round is skipped, so there is no unlock to match. The 5 s
                // leave room for the other threads' exchanges.
                if (viLock(vi, VI_EXCLUSIVE_LOCK, 5000, nullptr, nullptr) != VI_SUCCESS)
                {
                    ++failures;
                    continue;
                }
                // The number is unique to thread and round: thread 2 in round 5 sends 2005.
                // Reading it back would reveal another thread's write that slipped in between.
                const std::string expected = std::to_string(t * 1000 + i);
                const std::string reply = Query(vi, ":STAT:OPER:ENAB " + expected + ";ENAB?");
                if (reply != expected + "\n")
                    ++failures;
                if (viUnlock(vi) != VI_SUCCESS)
                    ++failures;
            }
            viClose(vi);
            viClose(rm);
        });
    }
    // A resource search and status reads run alongside.
    std::thread searcher([&] {
        // The search uses its own resource manager and takes no lock. It must find both devices of
        // the default bench each time, whoever holds the main unit.
        ViSession rm = VI_NULL;
        viOpenDefaultRM(&rm);
        for (int i = 0; i < 50; ++i)
        {
            ViFindList list = VI_NULL;
            ViUInt32 count = 0;
            ViChar desc[VI_FIND_BUFLEN];
            if (viFindRsrc(rm, "?*", &list, &count, desc) != VI_SUCCESS || count != 2)
                ++failures;
            viClose(list);
        }
        viClose(rm);
    });
    // All threads are joined before failures is read, so the count is final.
    for (auto& thread : threads)
        thread.join();
    searcher.join();
    EXPECT_EQ(failures.load(), 0);
}

// The instrument side's threads (manager, controller, remote-box controller) and a test
// changing the bench, all at once: every call returns a VISA status, the bench stays whole.
TEST_F(SessionTest, ConcurrentControlAndIo)
{
    KVBSimBench::LoadJson(R"({"mainUnits": [{"serial": "73100042", "acquisitionPeriodMs": 1}]})");
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    // Counts a status that is not in the list and lets the thread go on. The total is checked
    // once, after all threads have ended.
    auto allowed = [&](ViStatus status, std::initializer_list<ViStatus> statuses) {
        for (ViStatus s : statuses)
        {
            if (status == s)
                return;
        }
        ++unexpected;
    };
    ViSession rm = OpenRM();
    const ViSession shared = Open(rm, kMainUnit);
    std::vector<std::thread> threads;
    // Two threads share one session under the exclusive lock and a mutex of their own, as
    // manager and controller do through the driver object.
    std::mutex driver;
    for (int t = 0; t < 2; ++t)
    {
        threads.emplace_back([&] {
            while (!stop)
            {
                // viLock alone would not keep these two threads apart: they use the same session,
                // for which a second lock simply nests. The mutex keeps one thread's write and
                // read together.
                std::lock_guard<std::mutex> exchange(driver);
                const ViStatus locked = viLock(shared, VI_EXCLUSIVE_LOCK, 2000, nullptr, nullptr);
                allowed(locked, {VI_SUCCESS, VI_SUCCESS_NESTED_EXCLUSIVE});
                // The reply is not compared, because the bench thread switches the reply form and
                // other settings at the same time.
                Query(shared, ":ROUT:CLOS:LLIS 0;:INIT:CONT 1;:STAT:OPER:COND?;EVEN?;:FETC:ARR:FLUX? 32;*OPC?");
                // Completion codes are zero or positive and errors negative, so this unlocks
                // exactly when a lock was granted, nested or not.
                if (locked >= VI_SUCCESS)
                    allowed(viUnlock(shared), {VI_SUCCESS, VI_SUCCESS_NESTED_EXCLUSIVE});
            }
        });
    }
    // The remote-box controller: search, open, start, exchange, close.
    threads.emplace_back([&] {
        ViSession boxRm = VI_NULL;
        viOpenDefaultRM(&boxRm);
        while (!stop)
        {
            ViFindList list = VI_NULL;
            ViUInt32 count = 0;
            ViChar desc[VI_FIND_BUFLEN];
            const ViStatus found = viFindRsrc(boxRm, "USB[0-9]+::0x7E51::0x2B94::[0-9]+::RAW", &list, &count, desc);
            allowed(found, {VI_SUCCESS, VI_ERROR_RSRC_NFOUND});
            // The box may be unplugged at this moment. A failed search leaves no list to close, so
            // the loop simply tries again.
            if (found != VI_SUCCESS)
                continue;
            viClose(list);
            ViSession box = VI_NULL;
            // The box can also vanish between the search and the open, so a failure here is not
            // counted as unexpected.
            if (viOpen(boxRm, desc, VI_EXCLUSIVE_LOCK, 100, &box) != VI_SUCCESS)
                continue;
            viSetAttribute(box, VI_ATTR_TMO_VALUE, 50);
            ViByte byte = 0;
            ViUInt16 received = 0;
            viUsbControlIn(box, static_cast<ViInt16>(0xC0), static_cast<ViInt16>(0xFF), 0x370B, 0, 1, &byte, &received);
            viUsbControlOut(box, 0x41, 2, 2, 0, 0, nullptr);
            for (int i = 0; i < 5; ++i)
            {
                // Filled anew in each pass because viRead stores its answer in the same bytes.
                ViByte word[4] = {3, 0, 0, 0};
                ViUInt32 n = 0;
                // Unplugging may hit either transfer, so a lost connection is allowed for both;
                // the read may also run into its 50 ms time-out.
                allowed(viWrite(box, word, 4, &n), {VI_SUCCESS, VI_ERROR_CONN_LOST});
                allowed(viRead(box, word, 4, &n), {VI_SUCCESS, VI_ERROR_CONN_LOST, VI_ERROR_TMO});
            }
            viClose(box);
        }
        viClose(boxRm);
    });
    // The test side changes the bench meanwhile.
    threads.emplace_back([&] {
        // The round number sets the pattern: even rounds unplug the box and odd ones plug it back
        // in, while every third round, from 0 on, turns on binary replies and the others clear the
        // faults.
        int round = 0;
        while (!stop)
        {
            KVBSimBench::PressRemoteStart(round % 2 ? kRemoteBox : "");
            KVBSimBench::SetFaults("", round % 3 ? "{}" : R"({"replyForms": "binary"})");
            KVBSimBench::SetField("", R"({"noisePpm": 0.1})");
            (round % 2 ? KVBSimBench::Replug : KVBSimBench::Unplug)(kRemoteBox);
            KVBSimBench::CommandLog();
            KVBSimBench::SetNormalizationTable("", KVBSimBench::NormalizationTable());
            // Clears the log in rounds 49, 99 and so on, while the other threads keep adding to
            // it.
            if (round % 50 == 49)
                KVBSimBench::ClearCommandLog();
            ++round;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The loops end only through this flag, so it must be set before the joins.
    stop = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(unexpected.load(), 0);
    // The last round may have left binary replies switched on, and a thread may have stopped with
    // a reply pending. Faults and buffers are cleared first so that the final query gets a plain
    // "1".
    KVBSimBench::SetFaults("", "{}");
    EXPECT_EQ(viClear(shared), VI_SUCCESS);
    EXPECT_EQ(Query(shared, ":INIT:CONT 0;:ABOR;*OPC?"), "1\n");
    viClose(rm);
}

// A session closed while one of its calls waits: the call ends, and no lock is left behind.
TEST_F(SessionTest, CloseWhileWaiting)
{
    const ViSession rm = OpenRM();
    const ViSession owner = Open(rm, kMainUnit, VI_EXCLUSIVE_LOCK);
    const ViSession waiter = Open(rm, kMainUnit);
    // Starts as VI_SUCCESS, which the later check does not accept, so the error must come from
    // viLock itself.
    std::atomic<ViStatus> locked{VI_SUCCESS};
    std::atomic<bool> done{false};
    std::thread thread([&] {
        locked = viLock(waiter, VI_EXCLUSIVE_LOCK, 5000, nullptr, nullptr);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    // The waiter is closed while the owner still holds the lock. In the opposite order the waiter
    // could be granted the lock first, and the test would no longer show how a waiting call ends.
    EXPECT_EQ(viClose(waiter), VI_SUCCESS);
    EXPECT_EQ(viUnlock(owner), VI_SUCCESS);
    thread.join();
    EXPECT_EQ(locked.load(), VI_ERROR_INV_OBJECT);
    const ViSession other = Open(rm, kMainUnit);
    // A time-out of 0 proves that the closed waiter was not given the lock when the owner released
    // it.
    EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);

    // A read waiting for a reply ends when its session is closed.
    const ViSession reader = Open(rm, kMainUnit);
    // Must come before the read starts; otherwise the reader would be refused because of the lock
    // and would not wait at all.
    ASSERT_EQ(viUnlock(other), VI_SUCCESS);
    std::atomic<ViStatus> read{VI_SUCCESS};
    const auto start = std::chrono::steady_clock::now();
    std::thread readThread([&] {
        ViByte buffer[8];
        ViUInt32 count = 0;
        read = viRead(reader, buffer, sizeof buffer, &count);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(viClose(reader), VI_SUCCESS);
    // Joined before read is checked, because the thread stores its status there.
    readThread.join();
    EXPECT_EQ(read.load(), VI_ERROR_INV_OBJECT);
    // The reader has the default time-out of 2000 ms, so an end before 1500 ms comes from the
    // close and not from the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    viClose(rm);
}
