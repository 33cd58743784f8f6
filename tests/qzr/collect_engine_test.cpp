// The engine's erase, when the collector dies on either side of it: the
// erase it wrote down tells the next collect what happened.
#include <stdexcept>

#include "collect_engine.h"
#include "collect_store.h"
#include "ole_date.h"
#include "session.h"
#include "sim/records.h"
#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

// A store whose collector dies (throws) right after one step.
class DyingStore : public RecordStore {
public:
    enum class After { PendingWritten, EraseSent };
    DyingStore(CollectStore& inner, After after) : inner_(inner), after_(after) {}
    int64_t Append(const std::string& source, LogKind kind, const std::vector<LogRecord>& records,
                   const std::function<void()>& beforeCommit) override {
        return inner_.Append(source, kind, records, beforeCommit);
    }
    void NextGeneration(const std::string& source, LogKind kind) override {
        // The erase went out; the generation never moves on.
        if (after_ == After::EraseSent) throw std::runtime_error("died after the erase");
        inner_.NextGeneration(source, kind);
    }
    void SetPendingErase(const std::string& source, LogKind kind, const std::optional<PendingErase>& erase) override {
        inner_.SetPendingErase(source, kind, erase);
        if (erase && after_ == After::PendingWritten) throw std::runtime_error("died before the erase");
    }
    std::optional<PendingErase> GetPendingErase(const std::string& source, LogKind kind) override {
        return inner_.GetPendingErase(source, kind);
    }

private:
    CollectStore& inner_;
    After after_;
};

class CollectEngine : public SimTest {};

TEST_F(CollectEngine, ACollectorThatDiedAroundItsEraseLosesAndRepeatsNothing) {
    const struct {
        const char* name;
        DyingStore::After after;
        size_t leftOnTerminal;  // after the death
        bool powerCycle;        // then the terminal is enabled again and takes a punch
        bool repeatLast;        // ... and a punch repeating the old last one (a clock set back)
    } cases[] = {
        {"died before the erase went out", DyingStore::After::PendingWritten, 2, false, false},
        {"died after the erase went out", DyingStore::After::EraseSent, 0, false, false},
        // The log holds more than it did, the old records first: not erased.
        {"died before the erase, then a power cycle", DyingStore::After::PendingWritten, 2, true, false},
        {"died after the erase, then a power cycle", DyingStore::After::EraseSent, 0, true, false},
        // As many records as before, the last of them the same: erased all
        // the same, since the first is not.
        {"died after the erase, then a power cycle and the old last punch again", DyingStore::After::EraseSent, 0, true,
         true},
    };
    const sim::ClockTime early{2024, 5, 7, 7, 0, 0};
    const sim::ClockTime at{2024, 5, 7, 8, 0, 0};
    const sim::ClockTime later{2024, 5, 7, 9, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int id = 0;
        const Args args = Serve(&id);
        Edit(id, [&](sim::TerminalState& s) {
            s.generalLog.Clear();
            s.generalLog.Append(sim::GeneralRecord(1000, 0, 1, early).data());
            s.generalLog.Append(sim::GeneralRecord(1001, 0, 1, at).data());
        });
        Target target;
        target.net = args.at(1);
        target.password = std::stoi(args.at(3));
        CollectStore store(dir.File(std::string(c.name) + ".db"));
        CollectRequest request;
        request.erase = true;
        request.source = "door";
        {
            Session session(target);
            DyingStore dying(store, c.after);
            EXPECT_THROW(Collect(session, dying, request), std::runtime_error);
        }
        EXPECT_EQ(Snapshot(id).generalLog.Count(), c.leftOnTerminal);
        EXPECT_EQ(store.Count(LogKind::General), 2);
        // A collector that dies enables nothing: the exception here did.
        Edit(id, [&](sim::TerminalState& s) {
            s.enabled = c.powerCycle;
            if (c.powerCycle) s.generalLog.Append(sim::GeneralRecord(1002, 0, 1, later).data());
            if (c.repeatLast) s.generalLog.Append(sim::GeneralRecord(1001, 0, 1, at).data());
        });

        Session session(target);
        CollectResult r = Collect(session, store, request);
        EXPECT_EQ(r.added, c.repeatLast ? 2 : c.powerCycle ? 1 : 0);
        EXPECT_TRUE(r.erased);
        EXPECT_FALSE(store.GetPendingErase("door", LogKind::General));
        // The same person at the same second once more (a clock set back)
        // is a new punch.
        Edit(id, [&](sim::TerminalState& s) { s.generalLog.Append(sim::GeneralRecord(1001, 0, 1, at).data()); });
        r = Collect(session, store, request);
        EXPECT_EQ(r.added, 1);
        EXPECT_EQ(store.Count(LogKind::General), c.repeatLast ? 5 : c.powerCycle ? 4 : 3);
    }
}

// What an older qzr wrote down of the log (the key of its last record)
// still tells an erase that did not run from one that did.
TEST_F(CollectEngine, AnEraseWrittenDownByAnOlderQzrIsStillUnderstood) {
    int id = 0;
    const Args args = Serve(&id);
    Edit(id, [&](sim::TerminalState& s) {
        s.generalLog.Clear();
        s.generalLog.Append(sim::GeneralRecord(1001, 0, 1, {2024, 5, 7, 8, 0, 0}).data());
    });
    Target target;
    target.net = args.at(1);
    target.password = std::stoi(args.at(3));
    CollectStore store(dir.File("older.db"));
    CollectRequest request;
    request.source = "door";
    Session session(target);
    ASSERT_EQ(Collect(session, store, request).added, 1);
    LogRecord last;
    last.enroll = 1001;
    last.verify = 1;
    last.time = *ToOleDate({2024, 5, 7, 8, 0, 0});
    store.SetPendingErase("door", LogKind::General, PendingErase{1, RecordKey(last)});
    request.erase = true;
    const CollectResult r = Collect(session, store, request);
    EXPECT_EQ(r.added, 0);
    EXPECT_TRUE(r.erased);
    EXPECT_EQ(store.Count(LogKind::General), 1);
}

}  // namespace
}  // namespace qzr::cli::test
