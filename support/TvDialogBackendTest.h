#pragma once
// A dialog back end without windows, for tests. Templates are declared as lists of controls;
// a dialog's DoModal runs OnInitDialog, then the next queued script, which acts as the user
// (clicks, Return, Escape, the close box) through the open TvDlgImplTest. Message boxes and
// file dialogs are recorded and answered from queues. With nothing queued, a dialog is closed
// with its close box, a message box answers its default button and a file dialog is
// cancelled.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "support/TvDialogBackend.h"

class TvDlgImplTest;

class TvDialogBackendTest : public ITvDialogBackend {
public:
    enum class Kind { kText, kButton, kCheckBox, kRadioGroup, kEdit };
    struct Control {
        std::int32_t id;
        Kind kind;
        // A radio group's buttons; their ids follow the group's id.
        std::int32_t buttons = 1;
    };
    using Script = std::function<void(TvDlgImplTest& dialog)>;
    struct MessageAnswer {
        std::int32_t result;
        // The check box's state when the user closed the box; none leaves it as it opened.
        std::optional<bool> checked;
    };

    TvDialogBackendTest();
    ~TvDialogBackendTest() override;
    TvDialogBackendTest(const TvDialogBackendTest&) = delete;
    TvDialogBackendTest& operator=(const TvDialogBackendTest&) = delete;

    void DefineTemplate(std::int32_t templateId, std::vector<Control> controls);
    void QueueDialog(Script script) { m_scripts.push_back(std::move(script)); }
    void QueueMessageAnswer(MessageAnswer answer) { m_messageAnswers.push_back(answer); }
    // A path chooses it (its folder becomes the current folder); none cancels.
    void QueueFileAnswer(std::optional<TvStringEx> path) { m_fileAnswers.push_back(path); }

    // Every box and file dialog shown, as it was asked (results filled in).
    const std::vector<TvMessageBoxRequest>& GetMessages() const { return m_messages; }
    const std::vector<TvFileDialogRequest>& GetFileDialogs() const { return m_fileDialogs; }
    // Templates run (each DoModal or Create), in order; and each run's parent window.
    const std::vector<std::int32_t>& GetDialogsRun() const { return m_dialogsRun; }
    const std::vector<TvWindowHandle>& GetDialogParents() const { return m_parents; }
    std::uint32_t GetCenterCount() const { return m_centerCount; }

    std::unique_ptr<TvDlgImpl> CreateDialog(TvDialog& owner, TvDlgModule module,
                                            std::int32_t templateId,
                                            TvWindowHandle parent) override;
    std::int32_t ShowMessageBox(TvMessageBoxRequest& request) override;
    bool ShowFileDialog(TvFileDialogRequest& request) override;
    void CenterWindow(TvWindowHandle, TvWindowHandle) override { ++m_centerCount; }

private:
    friend class TvDlgImplTest;
    Script NextScript();

    std::map<std::int32_t, std::vector<Control>> m_templates;
    std::deque<Script> m_scripts;
    std::deque<MessageAnswer> m_messageAnswers;
    std::deque<std::optional<TvStringEx>> m_fileAnswers;
    std::vector<TvMessageBoxRequest> m_messages;
    std::vector<TvFileDialogRequest> m_fileDialogs;
    std::vector<std::int32_t> m_dialogsRun;
    std::vector<TvWindowHandle> m_parents;
    std::uint32_t m_centerCount = 0;
};

// One open test dialog: the user's actions, and what the dialog shows.
class TvDlgImplTest : public TvDlgImpl {
public:
    TvDlgImplTest(TvDialogBackendTest& backend, TvDialog& owner, std::int32_t templateId,
                  TvWindowHandle parent);
    ~TvDlgImplTest() override;

    // ---- the user ----
    // A push button (1: OK, 2: Cancel, others: OnCommand), or a check box, which flips.
    void Click(std::int32_t id);
    // The index-th button of the radio group whose first button is groupId.
    void ClickRadio(std::int32_t groupId, std::int32_t index);
    void PressReturn() { Click(TvDialog::kIdOK); }
    void PressEscape() { Click(TvDialog::kIdCancel); }
    void CloseBox() { Click(TvDialog::kIdCancel); }

    // ---- what shows ----
    std::int32_t GetShownValue(std::int32_t id) const;
    TvStringEx GetShownText(std::int32_t id) const;
    const TvStringEx& GetShownTitle() const { return m_title; }
    bool WasCentred() const { return m_centred; }

    // ---- TvDlgImpl ----
    bool IsOpen() const override { return m_open; }
    [[nodiscard]] TvStatus DoModal(bool centre) override;
    [[nodiscard]] TvStatus Create() override;
    void End(TvStatus result) override;
    [[nodiscard]] TvStatus SetTitle(const TvStringEx& title) override;
    void Show(bool visible) override { m_visible = visible; }
    bool IsVisible() const override { return m_open && m_visible; }
    void BindControls(TvDlgControlMap& registry) override;
    void Post(std::uintptr_t a, std::intptr_t b) override;
    [[nodiscard]] TvStatus SetItemText(std::int32_t id, const TvStringEx& text) override;

    struct Item {
        TvDialogBackendTest::Kind kind = TvDialogBackendTest::Kind::kText;
        std::int32_t group = 0; // a radio button's group id, else its own id
        std::int32_t value = 0;
        TvStringEx text;
        bool enabled = true;
        bool visible = true;
    };
    // Ids of every item (a radio group's buttons each have one).
    std::map<std::int32_t, Item>& Items() { return m_items; }
    void Notify(std::int32_t id);

private:
    bool Open();
    void Close();

    TvDialogBackendTest& m_backend;
    TvDialog& m_owner;
    std::int32_t m_templateId;
    std::map<std::int32_t, Item> m_items;
    TvStringEx m_title;
    TvStatus m_result = kTvDlgResultCancel;
    bool m_open = false;
    bool m_visible = false;
    bool m_centred = false;
};
