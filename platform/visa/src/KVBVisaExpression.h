#ifndef KVBTOOL_KVBVISAEXPRESSION_H
#define KVBTOOL_KVBVISAEXPRESSION_H

#include <regex>
#include <string>

namespace KVBSim
{

// A compiled VISA resource search expression: '?' any character, '*' and '+' repeat the
// preceding character or group, '[...]' and '[^...]' character sets, '(...)' and '|',
// '\' escapes; matched against the whole resource string, case-insensitively.
class KVBVisaExpression
{
public:
    // False when the expression is not a valid VISA search expression.
    bool Compile(const std::string& expression);
    bool Matches(const std::string& resource) const;

private:
    std::regex m_regex;
};

} // namespace KVBSim

#endif
