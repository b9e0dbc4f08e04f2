// Running another program with its standard streams connected to ours, as the tools' tests need
// to drive the stand-in host and the client the way a user would. One thread per child.
//
// A CChildProcess owns the child it started: when it goes (or is assigned another), a child that
// still runs is killed and waited for, and every pipe to it is closed. It can be moved, not
// copied. Writing to a child that closed its input fails instead of ending us.
#pragma once

#include <memory>
#include <string>
#include <vector>

enum class ChildOutputRead {
    Line,     // *pLine holds the next line of standard output, without its line break
    Ended,    // the child closed its output and every line has been read
    TimedOut, // no whole line arrived in time
};

enum class ChildStopRequest {
    Interrupt, // as Ctrl-C at its terminal; the child may catch it
    // As the system asks a program to end: SIGTERM, which the child may catch. A Windows console
    // program has no such request; there the child ends at once and reports 128 + 15.
    Terminate,
};

class CChildProcess {
public:
    CChildProcess(); // holds no child
    ~CChildProcess();
    CChildProcess(CChildProcess&& other) noexcept;
    CChildProcess& operator=(CChildProcess&& other) noexcept;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // True while it holds a child, even one that has exited. Everything below needs one.
    explicit operator bool() const { return m_pRecord != nullptr; }

    ChildOutputRead ReadOutputLine(std::string* pLine, int nTimeoutMs);

    // False when the child no longer reads its input.
    bool WriteInput(const std::string& strText);

    // The child sees the end of its input.
    void CloseInput();

    // On Windows every child has a console of its own, so that an Interrupt reaches it alone;
    // sending one moves this process off its own console for good.
    void RequestStop(ChildStopRequest eRequest);

    // True, with the exit code in *pnExitCode, once the child has ended; false if it is still
    // running after nTimeoutMs. A child ended by a signal reports 128 plus the signal's number.
    bool WaitForExit(int nTimeoutMs, int* pnExitCode);

    // What the child wrote to its standard error; complete once it has exited.
    std::string ReadErrors();

    struct Record; // the platform's own: the process and our ends of its pipes

private:
    friend CChildProcess StartChildProcess(const std::vector<std::string>& arguments,
                                           std::string* pError);
    explicit CChildProcess(std::unique_ptr<Record> pRecord);

    std::unique_ptr<Record> m_pRecord;
};

// Starts the program at arguments[0] (a path) with the rest as its arguments. Its standard input,
// output and error are pipes to us. Holds no child on failure, with the system's reason in *pError
// when pError is not null.
CChildProcess StartChildProcess(const std::vector<std::string>& arguments, std::string* pError);
