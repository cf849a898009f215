// A run's result as the harness handles it: every field listed once, with
// its name, and the questions that tests ask of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "sim/run_result.h"

namespace harness {

// Fields<T>::Visit(visit) calls visit(name, &T::field) for each field of
// the record T, in order. The wire format (wire.cpp) writes and reads the
// fields from this list and the build comparison compares them from it, so
// a field added to a record is added here once and is carried and compared
// from then on; a member missing from the list fails the build (below). A
// record that is not listed has Listed = false.
template <class T>
struct Fields {
    static constexpr bool Listed = false;
};

template <>
struct Fields<sim::LogEntry> {
    static constexpr bool Listed = true;
    template <class F>
    static constexpr void Visit(F&& visit) {
        using E = sim::LogEntry;
        visit("kind", &E::kind);
        visit("number", &E::number);
        visit("in", &E::in);
        visit("out", &E::out);
        visit("interruptsEnabled", &E::interruptsEnabled);
        visit("detail", &E::detail);
        visit("port", &E::port);
        visit("value", &E::value);
        visit("tick", &E::tick);
        visit("header", &E::header);
        visit("controlBlock", &E::controlBlock);
        visit("status", &E::status);
    }
};

template <>
struct Fields<sim::RunResult> {
    static constexpr bool Listed = true;
    template <class F>
    static constexpr void Visit(F&& visit) {
        using R = sim::RunResult;
        visit("exited", &R::exited);
        visit("faultFired", &R::faultFired);
        visit("ticks", &R::ticks);
        visit("steps", &R::steps);
        visit("dosCalls", &R::dosCalls);
        visit("exitCode", &R::exitCode);
        visit("filesOpenAtEnd", &R::filesOpenAtEnd);
        visit("standardOutput", &R::standardOutput);
        visit("screen", &R::screen);
        visit("screenColumns", &R::screenColumns);
        visit("screenRows", &R::screenRows);
        visit("cursorColumn", &R::cursorColumn);
        visit("cursorRow", &R::cursorRow);
        visit("videoMode", &R::videoMode);
        visit("activePage", &R::activePage);
        visit("cursorShapeAtStart", &R::cursorShapeAtStart);
        visit("cursorShape", &R::cursorShape);
        visit("hardwareCursor", &R::hardwareCursor);
        visit("speakerOn", &R::speakerOn);
        visit("speakerDivisor", &R::speakerDivisor);
        visit("snowyWrites", &R::snowyWrites);
        visit("target", &R::target);
        visit("memoryChain", &R::memoryChain);
        visit("log", &R::log);
        visit("vectorsAtStart", &R::vectorsAtStart);
        visit("vectorsAtEnd", &R::vectorsAtEnd);
        visit("failure", &R::failure);
        visit("notes", &R::notes);
    }
};

namespace fields {

// The number of members of the aggregate T: the most initializers that
// T{...} takes, each one converting to whatever its member is.
struct AnyValue {
    template <class T>
    operator T() const;
};
template <class T, class... Initializers>
constexpr size_t MemberCount() {
    if constexpr (requires { T{Initializers{}..., AnyValue{}}; })
        return MemberCount<T, Initializers..., AnyValue>();
    else
        return sizeof...(Initializers);
}

template <class T>
constexpr size_t ListedCount() {
    size_t count = 0;
    Fields<T>::Visit([&count](const char*, auto) { ++count; });
    return count;
}

}  // namespace fields

// A member added to a record and not to its list fails the build here.
static_assert(fields::ListedCount<sim::LogEntry>() == fields::MemberCount<sim::LogEntry>(),
              "Fields<LogEntry> must list every member of LogEntry");
static_assert(fields::ListedCount<sim::RunResult>() == fields::MemberCount<sim::RunResult>(),
              "Fields<RunResult> must list every member of RunResult");

// Row `row` of the screen at the end, its characters only, trailing blanks
// removed; the second form puts it into `text` (whose room it keeps, for
// a caller that reads many screens).
std::string ScreenRow(const sim::RunResult& result, int row);
void ScreenRow(const sim::RunResult& result, int row, std::string& text);
// The log entries of one interrupt and function (AH; -1: every function),
// in order.
std::vector<sim::LogEntry> Calls(const sim::RunResult& result, uint8_t interrupt, int function = -1);
// The device requests that reached the CD-ROM extension, in order.
std::vector<sim::LogEntry> DeviceRequests(const sim::RunResult& result);
// The port reads or writes (kind PortRead or PortWrite) of `port`, in order.
std::vector<sim::LogEntry> PortAccesses(const sim::RunResult& result, sim::LogEntry::Kind kind, uint16_t port);
// Vector `number` in a vector table as the result holds it (1024 bytes);
// null for a table that is not there.
pc::FarPtr VectorIn(const std::string& table, uint8_t number);

}  // namespace harness
