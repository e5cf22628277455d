#pragma once
// The program's main window without a window system: it records the messages, titles, status
// lines and requests it gets, answers every message box with `answer` and shows `view` (null:
// none). As the document's view it passes rows on to `view`, as the program's window does.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/IQSTUtilityDocumentView.h"
#include "app/IQSTUtilityEditorView.h"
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
    struct Status {
        std::string connection;
        std::string activity;
    };

    FakeProgramWindow() = default;
    explicit FakeProgramWindow(IQSTUtilityEditorView* shown) : view(shown) {}

    bool Exists() const override { return exists; }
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
    void ShowStatus(const TvStringEx& connection, const TvStringEx& activity) override {
        statuses.push_back({connection.CStr(), activity.CStr()});
    }
    // Records the limit and runs `meanwhile` (what the worker does while the window waits).
    bool WaitUntil(const std::function<bool()>& done, std::uint32_t timeoutMs) override {
        waits.push_back(timeoutMs);
        if (meanwhile)
            meanwhile();
        return done();
    }
    void ShowDocumentMessage(const QSTUtilityDocumentMessage& message) override {
        documentMessages.push_back(message);
    }
    void RefreshRow(const ControlRecord& record) override {
        ++refreshedRows;
        if (view != nullptr)
            view->RefreshRow(record);
    }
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
    // The entries of the document's messages, in order.
    std::vector<std::uint32_t> DocumentMessageEntries() const {
        std::vector<std::uint32_t> entries;
        for (const QSTUtilityDocumentMessage& m : documentMessages)
            entries.push_back(m.entry);
        return entries;
    }

    IQSTUtilityEditorView* view = nullptr;
    bool exists = true; // false: the window went (closed, or its program stopped)
    Answer answer = Answer::kOk;
    // Sees each message box as it is shown (a test's checks of every box); it may set `answer`.
    std::function<void(const Message&)> onMessage;
    std::function<void()> meanwhile;
    bool attachAnswer = true;
    std::vector<Message> messages;
    std::vector<QSTUtilityDocumentMessage> documentMessages;
    std::vector<std::string> titles;
    std::vector<Status> statuses;
    std::vector<std::uint32_t> waits;
    std::optional<std::string> problemLine;
    int rebuilt = 0;
    int closeRequests = 0;
    int attached = 0;
    int refreshedRows = 0;
};
