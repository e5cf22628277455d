#pragma once
// The controller link without a controller or a thread: it records every request, and the test
// ends them when it likes, in any order, with the status it likes. Until then they wait, as
// requests to a real controller do while the user goes on.
#include <cstdint>
#include <optional>
#include <vector>

#include "device/IQSTUtilityControllerLink.h"

class FakeControllerLink : public IQSTUtilityControllerLink {
public:
    enum class Kind { kFind, kRead, kWriteControl, kWriteAll, kDisconnect, kSuspend, kResume };
    struct Request {
        Kind kind;
        Search search;
        ControlRecord record;
        ControllerSettings settings;
        std::uint32_t settleMs = 0;
        Done done;
    };

    State GetState() const override { return state; }
    std::uint8_t GetModel() const override { return state.model; }
    void SetModel(std::uint8_t model) override { state.model = model; }
    Progress GetProgress() const override { return progress; }
    bool IsBusy() const override { return !waiting.empty(); }
    void Find(const Search& search, Done done) override {
        waiting.push_back({Kind::kFind, search, {}, {}, 0, std::move(done)});
    }
    void Disconnect(Done done = {}) override { Add(Kind::kDisconnect, std::move(done)); }
    void Suspend(Done done = {}) override { Add(Kind::kSuspend, std::move(done)); }
    void Resume(std::uint32_t settleMs, Done done) override {
        waiting.push_back({Kind::kResume, {}, {}, {}, settleMs, std::move(done)});
    }
    void DeliverResults() override { ++deliveries; }

    bool GetSelectedDevice(_TvMIDI_DEVICE& record) const override {
        if (state.present)
            record = state.device;
        return state.present;
    }
    void WriteControl(const ControlRecord& record, Done done) override {
        waiting.push_back({Kind::kWriteControl, {}, record, {}, 0, std::move(done)});
    }
    void WriteAllControls(const ControllerSettings& settings, Done done) override {
        waiting.push_back({Kind::kWriteAll, {}, {}, settings, 0, std::move(done)});
    }
    void ReadSettings(Done done) override { Add(Kind::kRead, std::move(done)); }
    bool IsWriteQueued(std::uint8_t control) const override {
        for (const Request& r : waiting)
            if (r.kind == Kind::kWriteControl && r.record.control == control)
                return true;
        return false;
    }

    // A controller on the link (or none).
    void SetPresent(bool present, std::uint32_t identity = 0x00110002, std::uint32_t version = 0) {
        state.present = present;
        state.device.identity = present ? identity : 0xFFFFFFFFu;
        state.device.version = version;
    }
    // How many requests of a kind wait.
    std::size_t Count(Kind kind) const {
        std::size_t n = 0;
        for (const Request& r : waiting)
            n += r.kind == kind;
        return n;
    }
    // The first waiting request of a kind, if any.
    const Request* First(Kind kind) const {
        for (const Request& r : waiting)
            if (r.kind == kind)
                return &r;
        return nullptr;
    }
    // Ends the first waiting request of a kind; false when there is none. Its callback runs
    // after it left the list, so it may make new requests.
    bool End(Kind kind, TvStatus status) {
        for (auto r = waiting.begin(); r != waiting.end(); ++r) {
            if (r->kind != kind)
                continue;
            Done done = std::move(r->done);
            waiting.erase(r);
            if (done)
                done(status);
            return true;
        }
        return false;
    }

    State state;
    Progress progress;
    std::vector<Request> waiting;
    int deliveries = 0;

private:
    void Add(Kind kind, Done done) { waiting.push_back({kind, {}, {}, {}, 0, std::move(done)}); }
};
