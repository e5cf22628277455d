#pragma once
// A dialog that logs what reaches it, a word a hook ("init ok cancel command3 changed4
// notify5:1:0 posted1,2 destroy "); it may refuse to open or to close with OK, and a case may
// act at its start.
#include <cstdint>
#include <functional>
#include <string>

#include "support/TvDialog.h"

class RecordingDialog : public TvDialog {
public:
    using TvDialog::TvDialog;

    bool OnInitDialog() override {
        TvDialog::OnInitDialog();
        log += "init ";
        if (onInit)
            onInit();
        return openAllowed;
    }
    bool OnOK() override {
        log += "ok ";
        return okAllowed;
    }
    bool OnCancel() override {
        log += "cancel ";
        return true;
    }
    bool OnCommand(std::int32_t id) override {
        log += "command" + std::to_string(id) + " ";
        return true;
    }
    void OnControlChanged(std::int32_t id) override { log += "changed" + std::to_string(id) + " "; }
    void OnNotify(std::int32_t id, std::int32_t code, std::intptr_t a, std::intptr_t) override {
        log += "notify" + std::to_string(id) + ":" + std::to_string(code) + ":" +
               std::to_string(a) + " ";
    }
    bool OnMessage(std::uint32_t message, std::uintptr_t a, std::intptr_t b,
                   std::intptr_t&) override {
        if (message == kMsgPosted)
            log += "posted" + std::to_string(a) + "," + std::to_string(b) + " ";
        return true;
    }
    void OnDestroy() override {
        log += "destroy ";
        TvDialog::OnDestroy();
    }

    std::string log;
    bool openAllowed = true;
    bool okAllowed = true;
    std::function<void()> onInit;
};
