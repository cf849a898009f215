/*
 * Runs a program in a forked child and carries its result back through a pipe. RunForked forks,
 * and RunChild builds the machine, whose end handler serialises the result, writes it and exits.
 * The parent reads to end of file, reaps the child and makes the RunResult from the bytes or the
 * wait status. What the program changes in the caller's variables stays in the child's copy of
 * memory.
 */
#include "harness/run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "harness/wire.h"
#include "sim/machine.h"
#include "sim/program_start.h"

namespace harness {

using sim::Machine;
using sim::RunResult;
using sim::Scenario;

namespace {

// The last resort, for host code that loops without letting time pass: the
// limit of simulated time ends every other run long before, in any build.
constexpr unsigned TimeLimitSeconds = 60;

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before any byte went out means trying again; another error drops the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void RunChild(int fd, const Scenario& scenario, const std::function<void()>& program, bool startUp) {
    ::alarm(TimeLimitSeconds);
    // The machine lives until the process ends; End() never returns.
    auto* machine = new Machine(scenario, [fd](const RunResult& result) {
        WriteAll(fd, Serialise(result));
        ::close(fd);
        ::_exit(0);
    });
    sim::SetCurrent(machine);
    if (startUp) sim::CheckProgramBlock();
    program();
    machine->Fail("the program returned without ending through DOS");
}

}  // namespace

// The line travels inside the machine's result, so it is lost if the child dies before writing
// that.
void Note(const std::string& line) { sim::Current().Result().notes.push_back(line); }

static RunResult RunForked(const Scenario& scenario, const std::function<void()>& program, bool startUp) {
    RunResult result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        result.failure = "no pipe for the run";
        return result;
    }
    // Unwritten stdio text would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        RunChild(pipeEnds[1], scenario, program, startUp);
    }
    ::close(pipeEnds[1]);
    // Reading comes before waitpid: a child whose result exceeds the pipe's buffer blocks until
    // someone reads. End of file needs the parent's own write end closed.
    std::string bytes;
    char chunk[65536];
    ssize_t n;
    // A signal of the caller's (a fuzzer's timer) may interrupt the reads.
    while ((n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by signal outranks whatever bytes arrived.
    if (WIFSIGNALED(status)) {
        result.failure = std::string("the run died of signal ") + std::to_string(WTERMSIG(status)) +
                         (WTERMSIG(status) == SIGALRM ? " (it ran past the limit of " +
                                                            std::to_string(TimeLimitSeconds) + " seconds of real time)"
                                                      : "");
        return result;
    }
    // A program that calls exit(3) itself sends no bytes and is reported with exit status 3.
    if (bytes.empty() || !Deserialise(bytes, result)) {
        result.failure = "the run ended without a result (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return result;
}

RunResult Run(const Scenario& scenario, const std::function<void()>& program) {
    return RunForked(scenario, program, true);
}

RunResult RunLoader(const Scenario& scenario, const std::function<void()>& loader) {
    return RunForked(scenario, loader, false);
}

}  // namespace harness
