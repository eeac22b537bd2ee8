#pragma once
// LogWriterThread: the one thread that writes the log file's full buffers, so that the thread
// that logs never waits on the kernel for an ordinary flush.
//
//   class MyBuffer : public Core::LogWriterThread::Client { void WriteQueued() override; };
//   if (!Core::LogWriterThread::Wake(&buffer)) WriteItMyself();   // soon: buffer.WriteQueued()
//   Core::LogWriterThread::Forget(&buffer);                        // before buffer goes away
//
// The thread starts at the first Wake and lives for the whole process; Engine::ProcessShutdown
// stops it: it finishes the pass it was woken for, then it is joined. Wake returns false once
// the shutdown has begun (or when another client is already waiting): the caller then writes
// on its own thread. One client at a time (Logger's state); a second Wake before the pass
// starts is merged into it.
//
// Threads: Wake and Forget from any thread but the writer. WriteQueued runs on the writer with
// no lock of this class held, so it may take the client's own locks; Wake may be called with
// those locks held, Forget must not be (it waits for a pass that is running over the client).
// Test reset: the thread survives resets; the client's state calls Forget from its destructor.
namespace Core {

class LogWriterThread {
public:
    class Client {
    public:
        virtual void WriteQueued() = 0;

    protected:
        ~Client() = default;
    };

    static bool Wake(Client* client);
    static void Forget(Client* client);
};

}  // namespace Core
