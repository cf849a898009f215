/*
 * Runs a program against a simulated machine in a forked child process and hands what the run left
 * back to the caller. Run opens a pipe and forks. The child builds the Machine, makes it current
 * and calls the program, and the machine's end callback writes the serialised RunResult into the
 * pipe and exits. The parent reads to end of stream, reaps the child and then either rebuilds the
 * result or fills in its failure text. Changes the program makes to memory stay in the child, so a
 * field reaches the caller only if both Serialise and Deserialise carry it.
 */
#include "sim/run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "sim/machine.h"

namespace sim {

namespace {

// The last resort, for host code that loops without letting time pass: the
// limit of simulated time ends every other run long before, in any build.
constexpr unsigned TimeLimitSeconds = 60;

std::function<void()> childEndHook;

// The result crosses from the child to the parent as a byte stream.
class Writer {
public:
    // Values go out as raw bytes in host order, which suits a stream read by a fork of the same
    // process. Narrower integers widen to four bytes here, so the reading side takes a whole Word
    // and casts it back.
    void Put(uint32_t value) { bytes_.append(reinterpret_cast<const char*>(&value), sizeof value); }
    // The length goes first, so a text may hold zero bytes: "abc" becomes the word 3 and three
    // bytes, seven in all.
    void Put(const std::string& text) {
        Put(static_cast<uint32_t>(text.size()));
        bytes_ += text;
    }
    void Put(const pc::Registers& regs) { bytes_.append(reinterpret_cast<const char*>(&regs), sizeof regs); }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Failure is sticky: once a read asks for more than is left, it and all later ones yield zeros or
// empty texts, so a caller can read a whole record and check Ok() once at the end. The byte string
// is held by reference and must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    uint32_t Word() {
        uint32_t value = 0;
        Take(&value, sizeof value);
        return value;
    }
    std::string Text() {
        uint32_t size = Word();
        // at_ never passes the end, so the subtraction cannot wrap; adding size to at_ instead
        // would need its own overflow check.
        if (!ok_ || size > bytes_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string text = bytes_.substr(at_, size);
        at_ += size;
        return text;
    }
    pc::Registers Regs() {
        pc::Registers regs{};
        Take(&regs, sizeof regs);
        return regs;
    }

private:
    void Take(void* into, size_t size) {
        if (!ok_ || size > bytes_.size() - at_) {
            ok_ = false;
            return;
        }
        std::memcpy(into, bytes_.data() + at_, size);
        at_ += size;
    }
    const std::string& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The stream has no tags or field names: the order and type of these calls are the format. A field
// added, moved or removed here needs the same change in Deserialise.
std::string Serialise(const RunResult& result) {
    Writer out;
    out.Put(result.exited ? 1u : 0u);
    out.Put(result.faultFired ? 1u : 0u);
    out.Put(result.ticks);
    out.Put(result.steps);
    out.Put(result.exitCode);
    out.Put(result.standardOutput);
    out.Put(result.screen);
    out.Put(result.screenColumns);
    out.Put(result.screenRows);
    out.Put(result.cursorColumn);
    out.Put(result.cursorRow);
    out.Put(result.videoMode);
    out.Put(result.activePage);
    out.Put(result.cursorShapeAtStart);
    out.Put(result.cursorShape);
    out.Put(result.filesOpenAtEnd);
    out.Put(result.hardwareCursor);
    out.Put(result.speakerOn ? 1u : 0u);
    out.Put(result.speakerDivisor);
    out.Put(result.snowyWrites);
    // The flag keeps an unset target apart from an empty one. The text follows in both cases, so
    // the reader must take it even when the flag is 0.
    out.Put(result.target ? 1u : 0u);
    out.Put(result.target.value_or(""));
    out.Put(result.vectorsAtStart);
    out.Put(result.vectorsAtEnd);
    out.Put(result.failure);
    out.Put(static_cast<uint32_t>(result.notes.size()));
    for (const std::string& note : result.notes) out.Put(note);
    out.Put(static_cast<uint32_t>(result.log.size()));
    for (const LogEntry& entry : result.log) {
        out.Put(static_cast<uint32_t>(entry.kind));
        out.Put(entry.number);
        out.Put(entry.in);
        out.Put(entry.out);
        out.Put(entry.interruptsEnabled ? 1u : 0u);
        out.Put(entry.detail);
        out.Put(entry.port);
        out.Put(entry.value);
        out.Put(entry.tick);
        out.Put(entry.header);
        out.Put(entry.controlBlock);
        out.Put(entry.status);
    }
    return out.Bytes();
}

bool Deserialise(const std::string& bytes, RunResult& result) {
    Reader in(bytes);
    result.exited = in.Word() != 0;
    result.faultFired = in.Word() != 0;
    result.ticks = in.Word();
    result.steps = in.Word();
    result.exitCode = static_cast<uint8_t>(in.Word());
    result.standardOutput = in.Text();
    result.screen = in.Text();
    result.screenColumns = static_cast<uint8_t>(in.Word());
    result.screenRows = static_cast<uint8_t>(in.Word());
    result.cursorColumn = static_cast<uint8_t>(in.Word());
    result.cursorRow = static_cast<uint8_t>(in.Word());
    result.videoMode = static_cast<uint8_t>(in.Word());
    result.activePage = static_cast<uint8_t>(in.Word());
    result.cursorShapeAtStart = static_cast<uint16_t>(in.Word());
    result.cursorShape = static_cast<uint16_t>(in.Word());
    result.filesOpenAtEnd = static_cast<uint8_t>(in.Word());
    result.hardwareCursor = static_cast<uint16_t>(in.Word());
    result.speakerOn = in.Word() != 0;
    result.speakerDivisor = static_cast<uint16_t>(in.Word());
    result.snowyWrites = in.Word();
    bool hasTarget = in.Word() != 0;
    std::string target = in.Text();
    if (hasTarget) result.target = target;
    result.vectorsAtStart = in.Text();
    result.vectorsAtEnd = in.Text();
    result.failure = in.Text();
    uint32_t notes = in.Word();
    // Checking Ok() in the loop ends it soon after the stream runs out, whatever the count says.
    for (uint32_t i = 0; in.Ok() && i < notes; ++i) result.notes.push_back(in.Text());
    uint32_t count = in.Word();
    for (uint32_t i = 0; in.Ok() && i < count; ++i) {
        LogEntry entry{};
        entry.kind = static_cast<LogEntry::Kind>(in.Word());
        entry.number = static_cast<uint8_t>(in.Word());
        entry.in = in.Regs();
        entry.out = in.Regs();
        entry.interruptsEnabled = in.Word() != 0;
        entry.detail = in.Text();
        entry.port = static_cast<uint16_t>(in.Word());
        entry.value = static_cast<uint8_t>(in.Word());
        entry.tick = in.Word();
        entry.header = in.Text();
        entry.controlBlock = in.Text();
        entry.status = static_cast<uint16_t>(in.Word());
        result.log.push_back(entry);
    }
    return in.Ok();
}

// A write to a pipe may take just part of the bytes, hence the loop. On an error other than EINTR
// it gives up silently; the parent then finds the stream short and reports a failure.
void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void RunChild(int fd, const Scenario& scenario, const std::function<void()>& program) {
    ::alarm(TimeLimitSeconds);
    // The machine lives until the process ends; End() never returns.
    auto* machine = new Machine(scenario, [fd](const RunResult& result) {
        WriteAll(fd, Serialise(result));
        ::close(fd);
        // _exit skips atexit handlers and static destructors, so work needed at the child's end
        // has to happen in this hook. The result is already written by then.
        if (childEndHook) childEndHook();
        ::_exit(0);
    });
    SetCurrent(machine);
    program();
    // Reached when program() comes back by itself instead of ending in the machine's callback.
    machine->Fail("the program returned without ending through DOS");
}

}  // namespace

// The line joins the child's result and crosses to the caller with it.
void Note(const std::string& line) { Current().Result().notes.push_back(line); }

// Set it before Run, since the child works with the copy it gets at the fork.
void SetChildEndHook(std::function<void()> hook) { childEndHook = std::move(hook); }

RunResult Run(const Scenario& scenario, const std::function<void()>& program) {
    RunResult result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        result.failure = "no pipe for the run";
        return result;
    }
    // Output still buffered at the fork would exist in both processes and could appear twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        RunChild(pipeEnds[1], scenario, program);
    }
    ::close(pipeEnds[1]);
    // The parent drains the pipe before it waits: a result larger than the pipe's buffer would
    // block the child in write while the parent sat in waitpid. End of stream comes only once the
    // write end is closed in both processes.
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
    // Checked before the bytes, so a child killed after sending its result, for instance in the
    // end hook, still counts as failed and what it sent is dropped.
    if (WIFSIGNALED(status)) {
        result.failure = std::string("the run died of signal ") + std::to_string(WTERMSIG(status)) +
                         (WTERMSIG(status) == SIGALRM ? " (it ran past the limit of " +
                                                            std::to_string(TimeLimitSeconds) + " seconds of real time)"
                                                      : "");
        return result;
    }
    if (bytes.empty() || !Deserialise(bytes, result)) {
        result.failure = "the run ended without a result (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return result;
}

}  // namespace sim
