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
// Who writes: an ordinary flush copies the full buffer into the next slot of a ring of CHUNKS
// buffers and hands it to the writer thread (LogWriterThread); the caller goes on in its own,
// cache-warm buffer and never waits on the kernel while the writer keeps up (when every slot is
// waiting, it waits for the writer to free one). A forced flush (warnings, errors, asserts and
// exceptions from the engine log, uncaught exceptions, quit) writes on the calling thread
// before it returns: after the pass the writer is running, every slot the writer has not taken
// yet, then the current buffer. So records reach the file in the order they were added, and a
// forced record is on disk when Add returns. Once the writer has stopped at process shutdown
// (after writing what it was woken for), ordinary flushes are written on the calling thread.
//
// Failures: Add returns the reason of a failed write on the calling thread, or of a failed
// write of the writer's not reported yet (at the latest by the next forced flush), and ""
// otherwise; the text of the failed flush is lost, the buffer goes on empty. Before
// SetFileName a flush only empties the buffer.
//
// Threads: any thread. Two locks, always taken in this order: the record lock (the current
// buffer and the ring's head; held for an append and, on the forced path, across the write)
// and the file lock (the file and the ring's tail, between the writer and the forced path).
// The writer never takes the record lock: the ring's head and tail are atomics, and slots
// [tail, head) belong to whoever holds the file lock. Test reset: the destructor (Logger's
// state being destroyed) waits for the writer's running pass and writes the slots still
// waiting; the current, unflushed buffer is dropped as it always was.
#include <atomic>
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
    static constexpr std::size_t CHUNKS = 512;  // full buffers that may wait for the writer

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
    void ViewSlots(std::size_t tail, std::size_t head);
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

    // The ring of full buffers between the threads that log and the writer: slots
    // [m_tail, m_head) wait to be written. m_head moves under the record lock, m_tail under the
    // file lock; each on a cache line of its own.
    std::vector<std::string> m_slots;  // CHUNKS buffers with their capacity, made by SetFileName
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
    std::atomic<bool> m_tailWanted{false};                // a thread waits for m_tail to move
    alignas(64) std::atomic<bool> m_writerActive{false};  // woken, or awake in a pass

    // The file lock's data.
    alignas(64) std::mutex m_fileMutex;
    std::vector<std::string_view> m_views;
    LogFile m_file;
    std::string m_writerFailure;  // a failed write of the writer's, not yet reported
};

}  // namespace Core
