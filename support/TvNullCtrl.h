#pragma once
// The control of every id a dialog does not have: queries answer 0 or false, setters change
// nothing and answer kTvDlgErrNotSupported, so dialog code may call anything on any id.
#include "support/ITvDlgCtrl.h"

class TvNullCtrl final : public ITvDlgCtrl {
public:
    // The one shared instance.
    static TvNullCtrl& Get();

    std::int32_t GetID() const override { return 0; }
    void* GetHandle() const override { return nullptr; }
    void Enable(bool) override {}
    bool IsEnabled() const override { return false; }
    void Show(bool) override {}
    bool IsVisible() const override { return false; }
    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override { return 0; }
    [[nodiscard]] TvStatus SetText(const TvStringEx& text) override;
    [[nodiscard]] TvStatus GetText(char* buffer, std::uint32_t& size) override;
    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;
    TvStatus GetLastStatus() const override { return kTvOK; }

private:
    TvNullCtrl() = default;
};
