/*
 * Turns VISA status codes into readable text from a fixed table. Describe searches the table from
 * the top and copies the text of the first row whose code matches. If there is none, it formats
 * the number itself into a generic message, so the caller's string is filled in either case and
 * the return value tells which case it was. Nothing is changed between calls, as the table is
 * constant and the result goes into the caller's string.
 */
#include "KVBVisaStatusText.h"

#include <cstdio>

namespace KVBSim
{

namespace
{
// One row of the table, pairing a code with its description.
struct StatusEntry
{
    // VISA status codes are signed: errors are negative, VI_SUCCESS is zero, and warnings and
    // other successful completions are positive.
    ViStatus Status;
    // Points to a string literal, which lives as long as the program, so no row owns or frees
    // memory.
    const char* Text;
};

// The order of the rows matters only if a code appears twice, when the upper row wins. Each text
// starts with the symbolic name of its code, and a new row should do the same. VISA programs give
// viStatusDesc a buffer of 256 characters, so a text and its terminator should stay within that
// size.
const StatusEntry kStatusTexts[] = {
    {VI_SUCCESS, "VI_SUCCESS: Operation completed successfully."},
    {VI_SUCCESS_EVENT_EN, "VI_SUCCESS_EVENT_EN: Specified event is already enabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_EVENT_DIS, "VI_SUCCESS_EVENT_DIS: Specified event is already disabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_QUEUE_EMPTY, "VI_SUCCESS_QUEUE_EMPTY: Operation completed successfully, but queue was already empty."},
    {VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR: The specified termination character was read."},
    {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT: The number of bytes read is equal to the input count."},
    {VI_WARN_UNKNOWN_STATUS, "VI_WARN_UNKNOWN_STATUS: The status code passed to the operation could not be interpreted."},
    {VI_WARN_NSUP_BUF, "VI_WARN_NSUP_BUF: The specified buffer is not supported."},
    {VI_SUCCESS_NESTED_SHARED, "VI_SUCCESS_NESTED_SHARED: Operation completed successfully, and this session has nested shared locks."},
    {VI_SUCCESS_NESTED_EXCLUSIVE, "VI_SUCCESS_NESTED_EXCLUSIVE: Operation completed successfully, and this session has nested exclusive locks."},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR: Unknown system error (miscellaneous error)."},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT: The given session or object reference is invalid."},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED: Specified type of lock cannot be obtained, or specified operation cannot be performed, because the resource is locked."},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR: Invalid expression specified for search."},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND: Insufficient location information or the device or resource is not present in the system."},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME: Invalid resource reference specified. Parsing error."},
    {VI_ERROR_INV_ACC_MODE, "VI_ERROR_INV_ACC_MODE: Invalid access mode."},
    {VI_ERROR_TMO, "VI_ERROR_TMO: Timeout expired before operation completed."},
    {VI_ERROR_CLOSING_FAILED, "VI_ERROR_CLOSING_FAILED: Unable to deallocate the previously allocated data structures corresponding to this session or object reference."},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR: The specified attribute is not defined or supported by the referenced session, event, or find list."},
    {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE: The specified state of the attribute is not valid, or is not supported as defined by the session, event, or find list."},
    {VI_ERROR_ATTR_READONLY, "VI_ERROR_ATTR_READONLY: The specified attribute is Read Only."},
    {VI_ERROR_INV_LOCK_TYPE, "VI_ERROR_INV_LOCK_TYPE: The specified type of lock is not supported by this resource."},
    {VI_ERROR_INV_ACCESS_KEY, "VI_ERROR_INV_ACCESS_KEY: The access key to the resource associated with this session is invalid."},
    {VI_ERROR_INV_EVENT, "VI_ERROR_INV_EVENT: Specified event type is not supported by the resource."},
    {VI_ERROR_INV_MECH, "VI_ERROR_INV_MECH: Invalid mechanism specified."},
    {VI_ERROR_HNDLR_NINSTALLED, "VI_ERROR_HNDLR_NINSTALLED: A handler was not installed."},
    {VI_ERROR_NENABLED, "VI_ERROR_NENABLED: You must be enabled for events of the specified type in order to receive them."},
    {VI_ERROR_INV_MASK, "VI_ERROR_INV_MASK: The specified mask does not specify a valid flush operation on the buffer."},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC: Insufficient system resources to perform necessary memory allocation."},
    {VI_ERROR_IO, "VI_ERROR_IO: Could not perform operation because of I/O error."},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER: The given session or object reference does not support this operation."},
    {VI_ERROR_USER_BUF, "VI_ERROR_USER_BUF: A specified user buffer is not valid or cannot be accessed for the required size."},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY: The resource is valid, but VISA cannot currently access it."},
    {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER: The value of some parameter (which parameter is not known) is invalid."},
    {VI_ERROR_INV_PROT, "VI_ERROR_INV_PROT: The protocol specified is invalid."},
    {VI_ERROR_INV_LENGTH, "VI_ERROR_INV_LENGTH: Invalid length specified."},
    {VI_ERROR_SESN_NLOCKED, "VI_ERROR_SESN_NLOCKED: The current session did not have any lock on the resource."},
    {VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND: A code library required by VISA could not be located or loaded."},
    {VI_ERROR_FILE_ACCESS, "VI_ERROR_FILE_ACCESS: An error occurred while trying to open the specified file. Possible reasons include an invalid path or lack of access rights."},
    {VI_ERROR_FILE_IO, "VI_ERROR_FILE_IO: An error occurred while performing I/O on the specified file."},
    {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST: The connection for the given session has been lost."},
};
} // namespace

// The old content of text is replaced on both paths, so the caller need not clear it first. A
// false result is not a failure to produce text; it lets the caller report the code as unknown,
// for which VISA has VI_WARN_UNKNOWN_STATUS.
bool KVBVisaStatusText::Describe(ViStatus status, std::string& text)
{
    // A linear search is enough for a table this short and leaves the rows free to stand in any
    // order.
    for (const StatusEntry& entry : kStatusTexts)
    {
        if (entry.Status == status)
        {
            text = entry.Text;
            return true;
        }
    }
    char buffer[96];
    // The cast shows the bit pattern of a negative code instead of passing a signed value to %X:
    // -1 prints as 0xFFFFFFFF. The message is always 31 characters long, so the buffer cannot cut
    // it short.
    std::snprintf(buffer, sizeof buffer, "Unknown status code 0x%08X.", static_cast<unsigned>(status));
    text = buffer;
    return false;
}

} // namespace KVBSim
