#pragma once

#include <exception>
#include <string>

// "file:line" of the place where it is written, as a string literal; the location of CException.
#define VQL_LOCATION_STR2(x) #x
#define VQL_LOCATION_STR(x) VQL_LOCATION_STR2(x)
#define VQL_LOCATION __FILE__ ":" VQL_LOCATION_STR(__LINE__)

namespace VQL {

// The exception a class T of the instrument side throws inside its own methods and catches before
// they return; the template argument keeps each class to its own failures.
template <typename T>
class CException : public std::exception
{
public:
    // location: source path, ':' and line number (VQL_LOCATION).
    CException(const std::string& message, const std::string& location)
        : m_Message(message), m_Location(location),
          m_What("/!\\ Exception thrown at " + m_Location + ":" + m_Message + "\n")
    {
    }
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;
    ~CException() override = default;

    // "/!\ Exception thrown at <location>:<message>\n"
    const char* what() const noexcept override { return m_What.c_str(); }

    const std::string& Message() const { return m_Message; }
    const std::string& Location() const { return m_Location; }

private:
    std::string m_Message;
    std::string m_Location;
    std::string m_What;
};

} // namespace VQL
