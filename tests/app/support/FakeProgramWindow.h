#pragma once
// The program's main window without a window system: it records the messages, titles and
// requests it gets, answers every message box with `answer` and shows `view` (null: none).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/IQSTUtilityDocumentView.h"
#include "app/IQSTUtilityProgramWindow.h"

class FakeProgramWindow : public IQSTUtilityProgramWindow {
public:
    struct Message {
        std::uint32_t group;
        std::uint32_t entry;
        std::string text;
        Icon icon;
        Buttons buttons;
    };

    FakeProgramWindow() = default;
    explicit FakeProgramWindow(IQSTUtilityEditorView* shown) : view(shown) {}

    bool Exists() const override { return true; }
    IQSTUtilityEditorView* GetEditorView() override { return view; }
    void RebuildEditorView() override { ++rebuilt; }
    Answer ShowMessage(std::uint32_t group, std::uint32_t entry, const char* text, Icon icon,
                       Buttons buttons) override {
        messages.push_back({group, entry, text != nullptr ? text : "", icon, buttons});
        if (onMessage)
            onMessage(messages.back());
        return answer;
    }
    void RequestClose() override { ++closeRequests; }
    void ShowDocumentMessage(const QSTUtilityDocumentMessage& message) override {
        documentMessages.push_back(message.entry);
    }
    void RefreshRow(const ControlRecord&) override { ++refreshedRows; }
    void ShowTitle(const TvStringEx& text) override { titles.emplace_back(text.CStr()); }
    bool AttachEditor() override {
        ++attached;
        return attachAnswer;
    }
    void ShowProblemLine(const TvStringEx& text) override { problemLine = text.CStr(); }

    // The entries of the message boxes shown, in order.
    std::vector<std::uint32_t> MessageEntries() const {
        std::vector<std::uint32_t> entries;
        for (const Message& m : messages)
            entries.push_back(m.entry);
        return entries;
    }

    IQSTUtilityEditorView* view = nullptr;
    Answer answer = Answer::kOk;
    // Sees each message box as it is shown (a test's checks of every box).
    std::function<void(const Message&)> onMessage;
    bool attachAnswer = true;
    std::vector<Message> messages;
    std::vector<std::uint32_t> documentMessages;
    std::vector<std::string> titles;
    std::optional<std::string> problemLine;
    int rebuilt = 0;
    int closeRequests = 0;
    int attached = 0;
    int refreshedRows = 0;
};
