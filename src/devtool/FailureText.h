#pragma once
// Text of a caught failure, for logs and error answers. C++ failures carry no stack trace of
// their own; the trace names the failure's type so the text says what was thrown.

#include <exception>
#include <string>

namespace QOV::DevTool {

struct Failure {
    std::string message;     // what()
    std::string fullText;    // type and message
    std::string stackTrace;  // what is known of where it came from
};

Failure DescribeFailure(std::exception_ptr failure);

}  // namespace QOV::DevTool
