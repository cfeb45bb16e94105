/*
 * Translates a VISA search expression into an ECMAScript regular expression and tests resource
 * strings against it. Compile scans the expression once from left to right, appending to a pattern
 * and tracking whether it is inside a set, how many groups are open and whether a repeat may
 * follow. Matches uses the regex stored by the last successful Compile, so Compile has to succeed
 * first.
 */
#include "KVBVisaExpression.h"

#include <cstring>

namespace KVBSim
{

namespace
{
// A backslash makes the next character literal. ECMAScript gives a backslash before most other
// characters a meaning of its own (\d, \b, back-references), so only its special characters
// keep one.
void AppendLiteral(std::string& pattern, char c)
{
    // strchr also finds the terminating null of its search string, so a null character is excluded
    // first.
    if (c != '\0' && std::strchr("^$\\.*+?()[]{}|-", c) != nullptr)
        pattern += '\\';
    pattern += c;
}
} // namespace

bool KVBVisaExpression::Compile(const std::string& expression)
{
    if (expression.empty())
        return false;
    std::string pattern;
    // No input character adds more than two characters to the pattern.
    pattern.reserve(expression.size() * 2);
    bool inSet = false;
    bool canRepeat = false;  // '*' and '+' need something in front of them
    int depth = 0;
    for (std::size_t i = 0; i < expression.size(); ++i)
    {
        const char c = expression[i];
        if (inSet)
        {
            if (c == ']')
            {
                inSet = false;
                canRepeat = true;
                pattern += ']';
            }
            else if (c == '\\')
            {
                if (i + 1 >= expression.size())
                    return false;
                AppendLiteral(pattern, expression[++i]);
            }
            else if (c == '[')
                pattern += "\\[";
            else
                pattern += c;
            // Inside a set the operators below are plain characters, so "[*?]" matches a star or a
            // question mark.
            continue;
        }
        switch (c)
        {
        case '?':
            // "USB?*INSTR" becomes "USB.*INSTR".
            pattern += '.';
            canRepeat = true;
            break;
        case '*':
        case '+':
            if (!canRepeat)
                return false;
            pattern += c;
            // Rejects "a**". In "a*?" the question mark becomes a dot, so it cannot turn the
            // repeat into a lazy one.
            canRepeat = false;
            break;
        case '[':
            inSet = true;
            pattern += '[';
            if (i + 1 < expression.size() && expression[i + 1] == '^')
            {
                pattern += '^';
                ++i;
            }
            // A ']' directly after the opening is a member of the set: "[]a]" becomes "[\]a]".
            // Unescaped, ECMAScript would read "[]" as an empty set.
            if (i + 1 < expression.size() && expression[i + 1] == ']')
            {
                pattern += "\\]";
                ++i;
            }
            break;
        case '(':
            ++depth;
            pattern += '(';
            canRepeat = false;
            break;
        case ')':
            if (depth == 0)
                return false;
            --depth;
            pattern += ')';
            canRepeat = true;
            break;
        case '|':
            pattern += '|';
            canRepeat = false;
            break;
        case '\\':
            if (i + 1 >= expression.size())
                return false;
            AppendLiteral(pattern, expression[++i]);
            canRepeat = true;
            break;
        case '{':
        case '}':
            // Attribute expressions are not supported by this library.
            return false;
        case '.':
        case '^':
        case '$':
            pattern += '\\';
            pattern += c;
            canRepeat = true;
            break;
        default:
            pattern += c;
            canRepeat = true;
            break;
        }
    }
    if (inSet || depth != 0)
        return false;
    try
    {
        // The regex is built before it is assigned, so a failure leaves the earlier m_regex in
        // place.
        m_regex = std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
    }
    catch (const std::regex_error&)
    {
        // Reached by errors the scan does not look for, such as the reversed range in "[9-0]".
        return false;
    }
    return true;
}

bool KVBVisaExpression::Matches(const std::string& resource) const
{
    return std::regex_match(resource, m_regex);
}

} // namespace KVBSim
