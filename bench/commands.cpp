// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// Command dispatch and parameter values: sendCommand() against a direct virtual call
// of execute(); postCommand() with its delivery against posting a bare custom event to
// a QObject, both delivered through processEvents(); copies of parameter bags and
// values against the Qt types they resemble.

#include "BenchCases.h"

#include "IZORCommand.h"
#include "ZORCommandMgr.h"
#include "ZORCommandParam.h"
#include "ZORCommandParamValue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMap>
#include <QVariant>

#include <string>
#include <type_traits>

namespace {

// Times each piece of work twice, once through the library and once through a plain counterpart,
// and turns the pairs into table rows. Registration only tells the benchmark library what to run;
// the rows are made later by looking results up by name, so the names on both sides must stay the
// same. The cases that use the command manager share one command name in its registry, so each
// registers its counter, runs, and unregisters it before returning. Counts are checked against the
// iterations, so a dispatch that did nothing is an error and not a fast result.
constexpr int PostBatch = 100; // commands posted before each processEvents()

const QString CommandName = QStringLiteral("bench.count");

// Adds the size of the bag, not a constant, so the parameters are really read. With the one-entry
// bag of smallBag() each run adds 1, which lets the cases compare the total with the iteration
// count.
class CountingCommand : public IZORCommand
{
public:
    // count is borrowed: it must outlive the registration. The cases point it at a local and
    // unregister before that local goes away.
    explicit CountingCommand(qint64 *count) : IZORCommand(CommandName), m_count(count) { }
    void execute(const ZORCommandParam &params) override
    {
        *m_count += params.size();
    }

private:
    qint64 *m_count;
};

// Must hold exactly one entry: a second one would double the counts and fail the checks against
// state.iterations().
ZORCommandParam smallBag()
{
    ZORCommandParam params;
    params.addParam(QStringLiteral("floor"), 3);
    return params;
}

// The command is owned by the manager from here on.
void registerCounter(qint64 *count)
{
    ZORCommandMgr::getInstance().registerCommand(new CountingCommand(count));
}

void unregisterCounter()
{
    ZORCommandMgr::getInstance().unRegisterCommand(CommandName);
}

void managerSend(benchmark::State &state)
{
    qint64 count = 0;
    registerCounter(&count);
    ZORCommandMgr &manager = ZORCommandMgr::getInstance();
    const ZORCommandParam params = smallBag();
    for (auto _ : state)
        manager.sendCommand(CommandName, params);
    unregisterCounter();
    // After the loop, iterations() is the number of passes made: 5000 passes must leave count at
    // 5000.
    if (count != state.iterations())
        state.SkipWithError("a command did not run");
}

// The lookup is done once before the loop, so only the call is timed. The pointer is not used
// after unregisterCounter(), as the manager owns the command.
void virtualCall(benchmark::State &state)
{
    qint64 count = 0;
    registerCounter(&count);
    // Found at run time in the library's registry: the call stays virtual.
    IZORCommand *const command = ZORCommandMgr::getInstance().getCommand(CommandName);
    const ZORCommandParam params = smallBag();
    for (auto _ : state)
        command->execute(params);
    unregisterCounter();
    if (count != state.iterations())
        state.SkipWithError("a command did not run");
}

void managerPost(benchmark::State &state)
{
    qint64 count = 0;
    registerCounter(&count);
    ZORCommandMgr &manager = ZORCommandMgr::getInstance();
    const ZORCommandParam params = smallBag();
    // Drains events left from earlier work, so the first timed batch does not pay for them.
    QCoreApplication::processEvents();
    // One iteration is a whole batch: 100 posts and the event pass that delivers them.
    // addCommandRows() divides by PostBatch to get the time of one command.
    for (auto _ : state) {
        for (int i = 0; i < PostBatch; ++i)
            manager.postCommand(CommandName, params, 0);
        QCoreApplication::processEvents();
    }
    unregisterCounter();
    if (count != state.iterations() * PostBatch)
        state.SkipWithError("a posted command did not run");
    state.SetItemsProcessed(state.iterations() * PostBatch);
}

class BareEvent : public QEvent
{
public:
    BareEvent() : QEvent(QEvent::User) { }
};

// Handles QEvent::User itself and returns true to mark it as taken. Other types go on to QObject,
// which needs them for its own work, such as deferred deletion.
class EventCounter : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++count;
        return true;
    }
    qint64 count = 0;
};

void barePost(benchmark::State &state)
{
    EventCounter receiver;
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // postEvent() takes ownership and deletes each event after delivery, so the events must
        // come from the heap.
        for (int i = 0; i < PostBatch; ++i)
            QCoreApplication::postEvent(&receiver, new BareEvent);
        QCoreApplication::processEvents();
    }
    if (receiver.count != state.iterations() * PostBatch)
        state.SkipWithError("a posted event was not delivered");
    state.SetItemsProcessed(state.iterations() * PostBatch);
}

// The keys p0, p1, p2 and so on are distinct, so the bag ends up with exactly the number of
// entries asked for.
template <typename Bag>
Bag bagOf(int entries)
{
    Bag bag;
    for (int i = 0; i < entries; ++i) {
        // Chosen at compile time because QMap has no addParam(): with a plain if, the branch not
        // taken would still have to compile.
        if constexpr (std::is_same_v<Bag, ZORCommandParam>)
            bag.addParam(QStringLiteral("p%1").arg(i), i);
        else
            bag.insert(QStringLiteral("p%1").arg(i), i);
    }
    return bag;
}

template <typename Bag>
void copyBag(benchmark::State &state, int entries)
{
    const Bag source = bagOf<Bag>(entries);
    for (auto _ : state) {
        // The copy dies at the end of the pass, so its destruction is timed too. The source stays
        // alive, so data shared with it is not freed inside the loop.
        Bag copy(source);
        benchmark::DoNotOptimize(copy);
    }
}

// One value of each kind, and the same datum in a QVariant.
const QString Text = QStringLiteral("Floor 3");
// Only its address is used, as the pointer datum.
int Pointee = 0;

// Also the index into KindNames, so both must keep the same order. A new kind needs a branch in
// both makers and a registerKind() call as well.
enum Kind { NullKind, BoolKind, IntKind, DoubleKind, PointerKind, StringKind };

// The last branch takes whatever was not matched before, so a kind without a branch of its own
// would silently become the string case.
template <int K>
inline ZORCommandParamValue makeParamValue()
{
    if constexpr (K == NullKind)
        return ZORCommandParamValue();
    else if constexpr (K == BoolKind)
        return ZORCommandParamValue(true);
    else if constexpr (K == IntKind)
        return ZORCommandParamValue(qint64(42));
    else if constexpr (K == DoubleKind)
        return ZORCommandParamValue(2.5);
    else if constexpr (K == PointerKind)
        return ZORCommandParamValue(static_cast<void *>(&Pointee));
    else
        return ZORCommandParamValue(Text);
}

// The pointer goes through fromValue() because QVariant cannot be constructed directly from a void
// pointer.
template <int K>
inline QVariant makeVariant()
{
    if constexpr (K == NullKind)
        return QVariant();
    else if constexpr (K == BoolKind)
        return QVariant(true);
    else if constexpr (K == IntKind)
        return QVariant(qint64(42));
    else if constexpr (K == DoubleKind)
        return QVariant(2.5);
    else if constexpr (K == PointerKind)
        return QVariant::fromValue(static_cast<void *>(&Pointee));
    else
        return QVariant(Text);
}

template <typename T, int K>
inline T makeAny()
{
    if constexpr (std::is_same_v<T, QVariant>)
        return makeVariant<K>();
    else
        return makeParamValue<K>();
}

// Times building a value together with destroying it. DoNotOptimize() keeps the compiler from
// dropping a value that nothing reads.
template <typename T, int K>
void constructValue(benchmark::State &state)
{
    for (auto _ : state) {
        T value = makeAny<T, K>();
        benchmark::DoNotOptimize(value);
    }
}

// The source is built before the loop, so only the copy and its destruction are timed.
template <typename T, int K>
void copyValue(benchmark::State &state)
{
    const T source = makeAny<T, K>();
    for (auto _ : state) {
        T copy(source);
        benchmark::DoNotOptimize(copy);
    }
}

const char *const KindNames[] = { "null", "bool", "int", "double", "pointer", "string" };

// "value/copy" and "int" give "value/copy/int". Registration and lookup both build the names of
// the kinds here, so they agree.
std::string named(const char *prefix, const char *what)
{
    return std::string(prefix) + "/" + what;
}

template <int K>
void registerKind(const BenchOptions &options)
{
    const char *kind = KindNames[K];
    // The benchmark library keeps its own copy of the name, so the temporary string may die at the
    // end of the statement.
    benchmark::RegisterBenchmark(named("value/construct", kind).c_str(),
                                 constructValue<ZORCommandParamValue, K>)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions);
    benchmark::RegisterBenchmark(named("qvariant/construct", kind).c_str(),
                                 constructValue<QVariant, K>)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions);
    benchmark::RegisterBenchmark(named("value/copy", kind).c_str(),
                                 copyValue<ZORCommandParamValue, K>)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions);
    benchmark::RegisterBenchmark(named("qvariant/copy", kind).c_str(), copyValue<QVariant, K>)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions);
}

} // namespace

void registerCommandCases(const BenchOptions &options)
{
    // Fits only functions that take nothing but the state; copyBag() also needs a bag size and is
    // registered separately below.
    const auto add = [&](const char *name, void (*fn)(benchmark::State &)) {
        benchmark::RegisterBenchmark(name, fn)
                ->MinTime(options.minTime)
                ->Repetitions(options.repetitions);
    };
    add("command/send", managerSend);
    add("command/virtual", virtualCall);
    add("command/post", managerPost);
    add("command/postEvent", barePost);
    for (int entries : { 1, 10000 }) {
        benchmark::RegisterBenchmark(("param/copy/" + std::to_string(entries)).c_str(),
                                     copyBag<ZORCommandParam>, entries)
                ->MinTime(options.minTime)
                ->Repetitions(options.repetitions);
    }
    // Needed only with one entry, as the baseline of the one-entry bag; the bag of 10000 is
    // compared with the small bag instead.
    benchmark::RegisterBenchmark("qmap/copy/1", copyBag<QMap<QString, int>>, 1)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions);
    registerKind<NullKind>(options);
    registerKind<BoolKind>(options);
    registerKind<IntKind>(options);
    registerKind<DoubleKind>(options);
    registerKind<PointerKind>(options);
    registerKind<StringKind>(options);
}

void addCommandRows(const BenchReporter &results, BenchTable &table)
{
    // perIteration is the number of operations in one pass: for posting, 50000 ns per pass over
    // 100 commands gives 500 ns. std::nullopt leaves a row without a target.
    const auto pair = [&](const std::string &row, const std::string &value,
                          const std::string &baseline, double perIteration,
                          std::optional<double> target) {
        const std::optional<BenchResult> v = results.result(value);
        const std::optional<BenchResult> b = results.result(baseline);
        if (!v || !b) {
            table.addMissing(row, "the benchmark did not run");
            return;
        }
        table.addCost(row, v->nsPerIteration / perIteration, "ns",
                      b->nsPerIteration / perIteration, target);
    };
    pair("command/send/manager-vs-virtual-call", "command/send", "command/virtual", 1,
         std::nullopt);
    pair("command/post/manager-vs-postEvent", "command/post", "command/postEvent", PostBatch,
         1.2);
    // One reference count either way: the size of the bag must not show.
    pair("param/copy/10000-vs-1-entries", "param/copy/10000", "param/copy/1", 1, 1.5);
    pair("param/copy/1-entry-vs-qmap", "param/copy/1", "qmap/copy/1", 1, std::nullopt);
    // Driven by the names, so a kind that was never registered shows up as a missing row.
    for (const char *kind : KindNames) {
        pair(named("value/construct", kind) + "-vs-qvariant", named("value/construct", kind),
             named("qvariant/construct", kind), 1, std::nullopt);
        pair(named("value/copy", kind) + "-vs-qvariant", named("value/copy", kind),
             named("qvariant/copy", kind), 1, std::nullopt);
    }
}
