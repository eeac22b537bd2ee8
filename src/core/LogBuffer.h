#pragma once
// LogBuffer: Logger's log-file buffer and its hand-off to the writer thread.
//
//   LogBuffer buffer;                                  // inside Logger's state
//   buffer.SetFileName(dir + "/Log.txt");              // Init
//   std::string failure = buffer.Add(message, "", "", force);   // one record
//   buffer.Close();                                    // quit, after the last forced record
//
// Add appends the record "[yyyy-MM-dd HH:mm:ssZ]:" + its pieces + "\r\n" (local time, literal
// Z) and flushes the buffer when forced or once it holds more than Logger::MAX_BUFF_SIZE UTF-16
// units. Every flush is one chunk of the file (LogFile), so the file is the same as if each
// flush were written at once, with the same move aside at 4 MiB.
//
// Who writes: an ordinary flush copies the full buffer into one of CHUNKS spare buffers and
// hands that to the writer thread (LogWriterThread); the caller goes on in its own, cache-warm
// buffer and never waits on the kernel while the writer keeps up (when every spare buffer is
// waiting, it waits for the writer to give one back). A forced flush (warnings, errors,
// asserts and exceptions from the engine log, uncaught exceptions, quit) writes on the calling
// thread before it returns: after the pass the writer is running, every buffer the writer has
// not taken yet, then the current one. So records reach the file in the order they were
// added, and a forced record is on disk when Add returns. Once the writer has stopped at
// process shutdown (after writing what it was woken for), ordinary flushes are written on the
// calling thread too.
//
// Failures: Add returns the reason of a failed write on the calling thread, or of a failed
// write of the writer's not reported yet (at the latest by the next forced flush), and ""
// otherwise; the text of the failed flush is lost, the buffer goes on empty. Before
// SetFileName a flush only empties the buffer.
//
// Threads: any thread. Three locks, always taken in this order: the record lock (the current
// buffer; held for an append and, on the forced path, across the write), the hand-off lock
// (the full buffers between the threads that log and the writer; taken once per flush, so the
// writer never contends for the record lock) and the file lock (the file, between the writer
// and the forced path). Test reset: the destructor (Logger's state being destroyed) waits for
// the writer's running pass and writes the buffers still waiting for it; the current,
// unflushed buffer is dropped as it always was.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/LogFile.h"
#include "core/LogWriterThread.h"
#include "core/SpinLock.h"

namespace Core {

class LogBuffer final : public LogWriterThread::Client {
public:
    static constexpr std::size_t CHUNKS = 256;  // full buffers that may wait for the writer

    LogBuffer();
    ~LogBuffer();
    LogBuffer(const LogBuffer&) = delete;
    LogBuffer& operator=(const LogBuffer&) = delete;

    // Writes what waits for the writer to the earlier file and closes it; the current buffer
    // stays and later flushes go to fileName. Returns a failure reason or "".
    std::string SetFileName(std::string fileName);
    std::string FileName() const;
    std::string Add(std::string_view first, std::string_view second, std::string_view third, bool force);
    // Writes what waits for the writer and closes the file (opened again by the next flush).
    std::string Close();

    void WriteQueued() override;  // the writer's pass

private:
    bool HandOver();
    std::string WriteWaitingAndCurrent(bool current);
    void Recycle(std::vector<std::string>& chunks);
    std::string TakeWriterFailure();

    // The record lock's data.
    mutable SpinLock m_recordLock;
    std::string m_current;      // the buffer records are added to
    std::size_t m_counted = 0;  // bytes of m_current whose UTF-16 units are in m_units
    std::size_t m_units = 0;
    std::string m_fileName;
    std::time_t m_stampSecond = -1;  // the second m_stamp was formatted for
    std::string m_stamp;             // "[yyyy-MM-dd HH:mm:ssZ]:"
    std::size_t m_stampUnits = 0;    // its length in UTF-16 units
    // m_writerFailure (file lock) is set; read on every record, so kept away from the lines
    // the writer writes all the time.
    std::atomic<bool> m_writerFailed{false};

    // The hand-off lock's data, on cache lines of its own (the writer takes it).
    alignas(64) std::mutex m_handOffMutex;
    std::vector<std::string> m_waiting;  // full buffers, oldest first, not yet taken by the writer
    std::vector<std::string> m_free;     // empty buffers with their capacity
    bool m_wakeRequested = false;        // the writer will take m_waiting
    bool m_freeWanted = false;           // a thread waits on m_bufferFreed
    std::condition_variable m_bufferFreed;

    // Set with a buffer handed over, cleared when the writer takes them; the writer watches it
    // while it stays awake (a line of its own, so that watching does not slow the lock).
    alignas(64) std::atomic<bool> m_hasWaiting{false};

    // The file lock's data.
    alignas(64) std::mutex m_fileMutex;
    std::vector<std::string> m_writing;  // the writer's pass (the writer's alone in between)
    std::vector<std::string_view> m_views;
    LogFile m_file;
    std::string m_writerFailure;  // a failed write of the writer's, not yet reported
};

}  // namespace Core
