#pragma once
// Text of a caught failure, for logs and error answers. C++ failures carry no stack trace of
// their own; the trace given is the stack where the failure was described (the catch site).

#include <exception>
#include <string>

namespace QOV::DevTool {

struct Failure {
    std::string message;     // what()
    std::string fullText;    // type and message
    std::string stackTrace;  // call stack at the point of description
};

Failure DescribeFailure(const std::exception_ptr& failure);

}  // namespace QOV::DevTool
