#pragma once
// Crash points for the tests of an interrupted update: a child process sets one and is killed
// (SIGKILL) the n-th time the download commit reaches it. Inactive unless a test sets it.
#include <atomic>

namespace Packages::TestHooks {

// MidBatch: a file of a commit batch was renamed into the cache after another one, before the
// batch's index rows are written. PartlyStaged: a staging file holds the first part of a
// download's bytes and the next part, received, is only in memory.
enum class CrashPoint { None, AfterWrite, AfterFlush, AfterRename, AfterCommit, MidBatch, PartlyStaged };

void SetCrashPoint(CrashPoint point, int occurrence = 1);
// Called by the commit path; kills the process when the point and its count are reached.
void Reach(CrashPoint point);

}  // namespace Packages::TestHooks
