#pragma once
// A link with no controller behind it: a fixed model to show, every search finds nothing and
// every request ends at once, in the caller's call, as one made without a controller does. For
// tools that draw the editor (view-shot, benchmarks) and for tests.
#include "device/IQSTUtilityControllerLink.h"
#include "device/QSTDeviceStatus.h"

class QSTUtilityNoControllerLink : public IQSTUtilityControllerLink {
public:
    explicit QSTUtilityNoControllerLink(std::uint8_t model = 2) { m_state.model = model; }

    State GetState() const override { return m_state; }
    std::uint8_t GetModel() const override { return m_state.model; }
    void SetModel(std::uint8_t model) override { m_state.model = model; }
    Progress GetProgress() const override { return {}; }
    bool IsBusy() const override { return false; }
    void Find(const Search&, Done done) override { End(done, kTvErrFailed); }
    void Disconnect(Done done = {}) override { End(done, kTvOK); }
    void Suspend(Done done = {}) override { End(done, kTvOK); }
    void Resume(std::uint32_t, Done done) override { End(done, kTvOK); }
    void DeliverResults() override {}

    bool GetSelectedDevice(_TvMIDI_DEVICE&) const override { return false; }
    void WriteControl(const ControlRecord&, Done done) override { End(done, kQSTErrNoController); }
    void WriteAllControls(const ControllerSettings&, Done done) override {
        End(done, kQSTErrNoController);
    }
    void ReadSettings(Done done) override { End(done, kTvErrFailed); }

private:
    static void End(const Done& done, TvStatus status) {
        if (done)
            done(status);
    }

    State m_state;
};
