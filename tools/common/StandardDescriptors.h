#pragma once
// OpenClosedStandardDescriptors: call first in main, before anything opens a file. A program
// started with standard input, output or error closed would otherwise hand descriptor 0, 1 or
// 2 to the next file, socket or eventfd it opens, and a prompt reading "standard input" would
// then wait on that for ever (or log lines land in a data file). Each of 0-2 that is closed is
// opened on /dev/null (read-only for 0, write-only for 1 and 2). Main thread, once.
namespace Tools {

void OpenClosedStandardDescriptors();

}  // namespace Tools
